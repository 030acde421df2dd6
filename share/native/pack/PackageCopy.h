#pragma once

#include "ByteIo.h"
#include "PeChecksum.h"

namespace pack {

// Appends the whole package to `out` and answers the image checksum of its bytes, taken as if they
// started the file (the package starts on a page). A second thread reads the package in pieces and
// sums them while this one writes, so the sum costs no time of the copy's where a core is free.
// A sink that copies from the package by itself (the Linux file) is handed the whole package at
// once; otherwise this thread writes the reader's pieces, eight at most in memory, and pieces of
// zeros go to the sink as zeros (a hole where it can). Fails when the package is shorter or longer
// than its size said.
PeChecksum copyPackage(ByteSource& package, ByteSink& out);

} // namespace pack
