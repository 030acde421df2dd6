#pragma once

// The exit code of the process: -1 until a flow stores the installer's code.
extern int exitCode;

void wrapperMain();
void installFlow();
void uninstallFlow();
void extractFlow();
