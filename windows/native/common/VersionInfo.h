#pragma once

#include <windows.h>

#include <string>

namespace SysInfo {

// The ProductName of a module's own version resource, in the language its translation table
// names first; "" when the module has none or the resource holds no such text.
std::wstring getProductName(HMODULE module);

} // namespace SysInfo
