#pragma once

#include <string>

#include "ByteIo.h"

namespace pack {

// The levels a program's manifest may ask Windows to start it at.
const char* const executionLevels[] = {"asInvoker", "highestAvailable", "requireAdministrator"};

bool isExecutionLevel(const std::string& level);

// The prebuilt program's manifest asking for `level` instead of asInvoker. Fails unless the
// manifest asks for asInvoker exactly once, so that a changed manifest cannot lose the level.
Bytes withExecutionLevel(const Bytes& manifest, const std::string& level);

} // namespace pack
