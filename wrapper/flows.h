#pragma once

#include <string>

#include "tstrings.h"

// The exit code of the process: -1 until a flow stores the installer's code.
extern int exitCode;

void wrapperMain();
void installFlow();
// Takes the program's arguments as msiexec reads them.
void uninstallFlow(const tstrings::WStringVector& msiexecArgs);
// folder: as given, empty for the current one; ignored: the further arguments, only traced.
void extractFlow(const std::wstring& folder, const tstrings::WStringVector& ignored);
