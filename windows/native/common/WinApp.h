#pragma once

#include <new>

#include "app.h"

namespace app {

// The platform layer of the launch frame: opens a console when VORLAN_DEBUG is "true" and shows
// the last error in a message box titled with the executable's file name.
int wlaunch(const std::nothrow_t&, LauncherFunc func);

} // namespace app
