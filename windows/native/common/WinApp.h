#pragma once

#include <new>
#include <string>

#include "app.h"

namespace app {

// The platform layer of the launch frame: opens a console when VORLAN_DEBUG is "true" and shows
// the last error in a message box titled with the executable's file name.
int wlaunch(const std::nothrow_t&, LauncherFunc func);

namespace internal {
// The file name of the program's path for the error box's title; when the path cannot be had,
// the failure is reported and the answer is empty: the box then shows the system's own title.
std::wstring errorBoxTitle(std::wstring (*programPath)());
} // namespace internal

} // namespace app
