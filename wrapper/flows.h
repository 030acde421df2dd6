#pragma once

#include <string>

#include "Resources.h"
#include "tstrings.h"

// The exit code of the process: -1 until a flow stores the installer's code.
extern int exitCode;

void wrapperMain();
void installFlow();
// Takes the program's arguments as msiexec reads them.
void uninstallFlow(const tstrings::WStringVector& msiexecArgs);
// folder: as given, empty for the current one; ignored: the further arguments, only traced.
void extractFlow(const std::wstring& folder, const tstrings::WStringVector& ignored);

// What the package is written for: the progress window says so, and a package meant to last
// (extract's) is on disk before it takes its name.
enum class PackageUse { INSTALL, EXTRACT };

// Writes the embedded package to path; unless the run is silent, a window shows the progress of
// a write that takes long and lets the user cancel it. False when the user cancelled: nothing is
// left at path then.
bool writePackage(const Resource& package, const std::wstring& path, PackageUse use);
