#pragma once

#include <windows.h>
#include <msi.h>

#include <string>
#include <vector>

#include "MsiApi.h"

namespace testing_support {

// An installer whose UI level, log settings and product configurations are recorded instead of
// made, and which takes INSTALLUILEVEL_UACONLY or not, as its version would. Every other function
// is the system's.
struct RecordingInstaller {
    static bool takesUacOnly;
    static INSTALLUILEVEL level;
    static std::vector<int> levelsSet;
    static std::vector<std::wstring> logCalls;   // "mode,file,attributes", "<null>" for no file
    static UINT logAnswer;                       // for a call with a file
    static std::vector<std::wstring> removals;  // "code commandLine"
    static std::vector<int> levelsAtRemoval;     // the level in force at each removal

    static INSTALLUILEVEL WINAPI setInternalUI(INSTALLUILEVEL value, HWND* window);
    static UINT WINAPI enableLog(DWORD mode, LPCWSTR file, DWORD attributes);
    static UINT WINAPI configureProduct(LPCWSTR code, int installLevel, INSTALLSTATE state, LPCWSTR commandLine);

    // The system's table with the recording functions in place and the records cleared; the
    // level starts at INSTALLUILEVEL_FULL.
    static msi::Api table(bool takesFlag);
};

} // namespace testing_support
