#pragma once

#include <windows.h>

#include "SysInfo.h"

namespace SysInfo {

// The module that holds this code (the executable, or a library were the code built into one).
HMODULE getCurrentModuleHandle();

// The process token is elevated (TokenElevation): an administrator's process past the UAC
// prompt, or any process where there is none. Fails with a system error.
bool isProcessElevated();

namespace internal {
// While it lives, isProcessElevated() answers with the given question instead of the process
// token: for tests of what differs between an elevated run and an ordinary one (Wine's processes
// are all elevated), and of a question that fails. Not for concurrent use.
class ElevationSubstitute {
public:
    explicit ElevationSubstitute(bool (*question)());
    ~ElevationSubstitute();

    ElevationSubstitute(const ElevationSubstitute&) = delete;
    ElevationSubstitute& operator=(const ElevationSubstitute&) = delete;

private:
    bool (*previous)();
};
} // namespace internal

// The process's window station is the interactive one (WSF_VISIBLE): windows it shows can be seen
// and answered. Services and SYSTEM runs in session 0 have an invisible one. Fails with a system
// error.
bool isWindowStationVisible();

} // namespace SysInfo
