#pragma once

#include <string>

#include "Resources.h"

// The exit code of the process: -1 until a flow stores the installer's code.
extern int exitCode;

void wrapperMain();
void installFlow();
void uninstallFlow();
void extractFlow();

// What the package is written for: the progress window says so.
enum class PackageUse { INSTALL, EXTRACT };

// Writes the embedded package to path; unless the run is silent, a window shows the progress of
// a write that takes long and lets the user cancel it. False when the user cancelled: nothing is
// left at path then.
bool writePackage(const Resource& package, const std::wstring& path, PackageUse use);
