#pragma once

#include "ByteIo.h"
#include "PeChecksum.h"

namespace pack {

// Appends the whole package to `out` and answers the image checksum of its bytes, taken as if they
// started the file (the package starts on a page). The package is read and summed on a second
// thread a few pieces ahead of this one, which writes them: the sum costs no time of the copy's,
// and memory stays a few pieces. Runs of zeros a piece long go to the sink as zeros (a hole where
// it can). Fails when the package is shorter or longer than its size said.
PeChecksum copyPackage(ByteSource& package, ByteSink& out);

} // namespace pack
