#pragma once

#include <windows.h>

#include "SysInfo.h"

namespace SysInfo {

// The module that holds this code (the executable, or a library were the code built into one).
HMODULE getCurrentModuleHandle();

// The process token is elevated (TokenElevation): an administrator's process past the UAC
// prompt, or any process where there is none. Fails with a system error.
bool isProcessElevated();

} // namespace SysInfo
