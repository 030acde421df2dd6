#pragma once

#include <windows.h>

#include <string>

#include "UniqueHandle.h"

namespace testing_support {

// A window station of this process's own making, without WSF_VISIBLE, as a service's in session 0,
// with one desktop. A child started with STARTUPINFO.lpDesktop = name() runs there; its windows
// are seen by nobody. Throws std::runtime_error when it cannot be made.
class InvisibleDesktop {
public:
    InvisibleDesktop();

    HDESK get() const { return desktop.get(); }
    // "station\Default", as STARTUPINFO.lpDesktop takes it.
    std::wstring& name() { return desktopName; }

private:
    UniqueWindowStation station;
    UniqueDesktop desktop;
    std::wstring desktopName;
};

} // namespace testing_support
