#pragma once

#include <windows.h>

#include "SysInfo.h"

namespace SysInfo {

// The module that holds this code (the executable, or a library were the code built into one).
HMODULE getCurrentModuleHandle();

// The process token is elevated (TokenElevation): an administrator's process past the UAC
// prompt, or any process where there is none. Fails with a system error.
bool isProcessElevated();

// The process's window station is the interactive one (WSF_VISIBLE): windows it shows can be seen
// and answered. Services and SYSTEM runs in session 0 have an invisible one. Fails with a system
// error.
bool isWindowStationVisible();

} // namespace SysInfo
