#pragma once

#include <windows.h>
#include <msi.h>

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
    // The installer's UI level for the removal, before the elevation prompt is allowed: none, or
    // the basic UI with progress only for /passive and the /qb forms unless a silent form is given.
    INSTALLUILEVEL uiLevel = INSTALLUILEVEL_NONE;
    // Arguments that change nothing and are not one of the installer's UI or restart options:
    // REBOOT= and REMOVE= in any case, words that are neither options nor properties (=VALUE).
    tstrings::WStringVector ignored;
};

// Reads the program's arguments, split as msiexec splits them, for the removal; the word
// uninstall is skipped wherever it stands. A log option without a file name or with an unknown
// mode letter is an error.
UninstallOptions readUninstallOptions(const tstrings::WStringVector& args);
