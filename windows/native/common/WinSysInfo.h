#pragma once

#include <windows.h>

#include "SysInfo.h"

namespace SysInfo {

// The module that holds this code (the executable, or a library were the code built into one).
HMODULE getCurrentModuleHandle();

} // namespace SysInfo
