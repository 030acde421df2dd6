#include "PeChecksum.h"

#include <cstring>

#include "ErrorHandling.h"

namespace pack {

namespace {

// A plain load where the machine is little-endian, as both builds' are: the compiler sums those
// many at a time, which the byte-by-byte form keeps it from (the sum of a large package took
// longer than copying it).
std::uint32_t littleEndian32(const std::uint8_t* bytes) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
#else
    return bytes[0] | (std::uint32_t(bytes[1]) << 8) | (std::uint32_t(bytes[2]) << 16) | (std::uint32_t(bytes[3]) << 24);
#endif
}

} // namespace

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
        s += littleEndian32(bytes + i);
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

void PeChecksum::append(const PeChecksum& following) {
    if ((length & 1) != 0) {
        KX_THROW("a checksum taken apart must start at an even offset");
    }
    const std::uint64_t s = sum + following.sum;
    sum = (s & 0xFFFFFFFFu) + (s >> 32);
    length += following.length;
}

std::uint32_t PeChecksum::finish() const {
    std::uint64_t s = sum;
    while (s >> 16) {
        s = (s & 0xFFFF) + (s >> 16);
    }
    return static_cast<std::uint32_t>(s + length);
}

} // namespace pack
