#include <windows.h>

#include <algorithm>
#include <new>

#include "WinApp.h"
#include "WinSysInfo.h"
#include "flows.h"

int exitCode = -1;

void wrapperMain() {
    // Read as msiexec reads them, whose rules the install hands them on to: a backslash before a
    // quote (INSTALLDIR="C:\My App\") escapes nothing, so the words that choose the flow are the
    // ones msiexec would see. extract counts only as the first argument: after it comes a folder,
    // which may have any name.
    const tstrings::WStringVector args = SysInfo::getMsiexecArgs();
    if (!args.empty() && args[0] == L"extract") {
        extractFlow();
    } else if (std::find(args.begin(), args.end(), std::wstring(L"uninstall")) != args.end()) {
        uninstallFlow();
    } else {
        installFlow();
    }
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The program is usually started from a downloads folder, next to whatever else was downloaded
    // there: DLLs are only ever taken from the system directory.
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    app::wlaunch(std::nothrow, wrapperMain);
    return exitCode;
}
