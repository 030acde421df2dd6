// CreateDesktopW takes a DEVMODE, which the headers declare only with the GDI part.
#undef NOGDI
#include "InvisibleDesktop.h"

#include <stdexcept>

namespace testing_support {

namespace {

[[noreturn]] void fail(const std::string& what, DWORD error) {
    throw std::runtime_error("InvisibleDesktop: " + what + " failed, error " + std::to_string(error));
}

} // namespace

InvisibleDesktop::InvisibleDesktop() {
    static int count = 0;
    const std::wstring stationName =
        L"vorlan-runner-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++count);
    station.reset(::CreateWindowStationW(stationName.c_str(), 0, WINSTA_ALL_ACCESS, nullptr));
    if (!station) {
        fail("CreateWindowStation", ::GetLastError());
    }
    // A desktop is made in the window station of the calling process.
    const HWINSTA own = ::GetProcessWindowStation();
    if (!::SetProcessWindowStation(station.get())) {
        fail("SetProcessWindowStation", ::GetLastError());
    }
    desktop.reset(::CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr));
    const DWORD error = ::GetLastError();
    ::SetProcessWindowStation(own);
    if (!desktop) {
        fail("CreateDesktop", error);
    }
    desktopName = stationName + L"\\Default";
}

} // namespace testing_support
