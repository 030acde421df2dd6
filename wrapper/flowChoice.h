#pragma once

#include <string>

#include "tstrings.h"

// Which of the program's flows its arguments ask for, with extract's folder.
struct FlowChoice {
    enum Flow { INSTALL, UNINSTALL, EXTRACT };

    Flow flow = INSTALL;
    std::wstring folder;              // extract's FOLDER as given; empty: the current folder
    tstrings::WStringVector ignored;  // extract's other arguments, msiexec's options among them
};

// Takes the arguments as msiexec reads them, the reading the install hands them on to: extract
// counts only as the first argument (after it comes a folder, which may have any name), uninstall
// as a whole argument anywhere, both exact and case-sensitive; anything else installs.
FlowChoice chooseFlow(const tstrings::WStringVector& msiexecArgs);
