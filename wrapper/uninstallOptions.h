#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "tstrings.h"

// What an administrator's command line asks of a removal, read as msiexec reads its own: public
// properties, the installer log, and what is ignored.
struct UninstallOptions {
    std::map<std::wstring, std::wstring> properties;
    std::wstring logFile;  // as given; empty: no log
    DWORD logMode = 0;     // INSTALLLOGMODE_*
    DWORD logAttributes = 0;  // INSTALLLOGATTRIBUTES_*
    // Arguments that change nothing and are not one of the installer's UI or restart options.
    tstrings::WStringVector ignored;
};

// Reads the program's arguments, split as msiexec splits them, for the removal; the word
// uninstall is skipped wherever it stands. A log option without a file name or with an unknown
// mode letter is an error.
UninstallOptions readUninstallOptions(const tstrings::WStringVector& args);
