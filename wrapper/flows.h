#pragma once

#include <string>

#include "Resources.h"
#include "tstrings.h"

// The exit code of the process: -1 until a flow stores the installer's code.
extern int exitCode;

void wrapperMain();
void installFlow();
#include "Resources.h"
#include "tstrings.h"
