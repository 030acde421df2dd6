#pragma once

#include <cstdint>
#include <utility>
#include <string>

#include "ByteIo.h"

// Inputs the packing tests build in memory.
namespace pack_test {

// A 32-bit bitmap icon image of the given width (square), its colours made from `seed`.
pack::Bytes bitmapImage(std::uint8_t width, std::uint8_t seed);

// A PNG icon image of the given size in bytes: the signature, then zeros (the writer looks no
// further).
pack::Bytes pngImage(std::size_t size);

// An .ico file holding the images, each described by its width.
pack::Bytes iconFile(const std::vector<pack::Bytes>& images, const std::vector<std::uint8_t>& widths);

// Bytes that repeat nowhere within a few megabytes.
pack::Bytes patternBytes(std::size_t size, std::uint32_t seed);

// Bytes held in memory, handed out in reads of at most `step` bytes, as a file may.
class MemorySource : public pack::ByteSource {
public:
    explicit MemorySource(pack::Bytes data, std::size_t step = SIZE_MAX) : data(std::move(data)), step(step) {}
    std::uint64_t size() const override { return data.size(); }
    std::size_t read(std::uint8_t* buffer, std::size_t count) override;

private:
    pack::Bytes data;
    std::size_t step;
    std::size_t position = 0;
};

// Announces one size and delivers another, of bytes 0x5A.
class LyingSource : public pack::ByteSource {
public:
    LyingSource(std::uint64_t announced, std::uint64_t delivered) : announced(announced), left(delivered) {}
    std::uint64_t size() const override { return announced; }
    std::size_t read(std::uint8_t* buffer, std::size_t count) override;

private:
    std::uint64_t announced;
    std::uint64_t left;
};

} // namespace pack_test
