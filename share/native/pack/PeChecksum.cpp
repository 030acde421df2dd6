#include "PeChecksum.h"

namespace pack {

void PeChecksum::add(const std::uint8_t* bytes, std::size_t count) {
    // 16-bit little-endian words from the start of the file: a byte at an odd position is a
    // word's high half.
    std::uint64_t s = sum;
    std::size_t i = 0;
    if ((length & 1) != 0 && count > 0) {
        s += std::uint64_t(bytes[0]) << 8;
        i = 1;
    }
    for (; i + 1 < count; i += 2) {
        s += bytes[i] | (std::uint32_t(bytes[i + 1]) << 8);
    }
    if (i < count) {
        s += bytes[i];
    }
    // Fold now and then so the sum never overflows, whatever the file's size.
    sum = (s & 0xFFFFFFFFu) + (s >> 32);
    length += count;
}

std::uint32_t PeChecksum::finish() const {
    std::uint64_t s = sum;
    while (s >> 16) {
        s = (s & 0xFFFF) + (s >> 16);
    }
    return static_cast<std::uint32_t>(s + length);
}

} // namespace pack
