#include <windows.h>

#include <new>

#include "WinApp.h"
#include "WinSysInfo.h"
#include "flowChoice.h"
#include "flows.h"

int exitCode = -1;

void wrapperMain() {
    // Read once, as msiexec reads them: a backslash before a quote (INSTALLDIR="C:\My App\")
    // escapes nothing, so the words that choose the flow are the ones msiexec would see.
    const tstrings::WStringVector args = SysInfo::getMsiexecArgs();
    const FlowChoice choice = chooseFlow(args);
    switch (choice.flow) {
    case FlowChoice::EXTRACT: extractFlow(choice.folder, choice.ignored); break;
    case FlowChoice::UNINSTALL: uninstallFlow(args); break;
    case FlowChoice::INSTALL: installFlow(); break;
    }
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The program is usually started from a downloads folder, next to whatever else was downloaded
    // there: DLLs are only ever taken from the system directory.
    ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    app::wlaunch(std::nothrow, wrapperMain);
    return exitCode;
}
