#pragma once

#include <cstddef>
#include <cstdint>

namespace pack {

// The image checksum of the optional header (CheckSumMappedFile's sum), taken over the file's
// bytes in the order they are written; the checksum field must be zero while it is summed.
class PeChecksum {
public:
    void add(const std::uint8_t* bytes, std::size_t count);
    void skipZeros(std::uint64_t count) { length += count; }
    // Takes in the sum of the bytes that follow these, taken apart (on another thread). They must
    // start at an even offset, as words are counted from the start of the file.
    void append(const PeChecksum& following);
    std::uint64_t size() const { return length; }
    std::uint32_t finish() const;

private:
    std::uint64_t sum = 0;
    std::uint64_t length = 0;
};

} // namespace pack
