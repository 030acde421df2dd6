#include "PeChecksum.h"

namespace pack {

void PeChecksum::add(const std::uint8_t* bytes, std::size_t count) {
    // 16-bit little-endian words from the start of the file, added with end-around carry: that
    // is the sum modulo 0xFFFF, so a 32-bit group (high * 0x10000 + low) may be added whole.
    std::uint64_t s = sum;
    std::size_t i = 0;
    if ((length & 1) != 0 && count > 0) {
        s += std::uint64_t(bytes[0]) << 8;
        i = 1;
    }
    for (; i + 4 <= count; i += 4) {
        s += bytes[i] | (std::uint32_t(bytes[i + 1]) << 8) | (std::uint32_t(bytes[i + 2]) << 16)
             | (std::uint32_t(bytes[i + 3]) << 24);
    }
    for (; i + 1 < count; i += 2) {
        s += bytes[i] | (std::uint32_t(bytes[i + 1]) << 8);
    }
    if (i < count) {
        s += bytes[i];
    }
    // Folded after each piece so the sum never overflows, whatever the file's size.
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
