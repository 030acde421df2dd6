#pragma once

#include "ByteIo.h"
#include "PeChecksum.h"

namespace pack {

// Appends the whole package to `out` and answers the image checksum of its bytes, taken as if they
// started the file (the package starts on a page). A second thread reads the package in pieces and
// sums them while this one writes, so the sum costs no time of the copy's. Where the sink copies
// from the package by itself, the reader runs ahead freely and this thread copies all it has read
// in one call per run of pieces; otherwise the pieces pass round a small ring. Pieces of zeros go
// to the sink as zeros (a hole where it can). Fails when the package is shorter or longer than its
// size said.
PeChecksum copyPackage(ByteSource& package, ByteSink& out);

} // namespace pack
