/*
 * Builds the inputs of the packing tests in memory: bitmap and PNG icon images, and whole .ico
 * files laid out as a header, then 16-byte directory entries, then the image bytes in order. It
 * also makes pseudo-random byte runs, and two ByteSource fakes. One fake hands out held bytes in
 * bounded chunks; the other reports one size and delivers another.
 */
#include "PackTestImages.h"

#include <algorithm>

namespace pack_test {

// Lays out a 40-byte bitmap header, then 4 bytes of colour per pixel, then a 1-bit mask with each
// row padded to 4 bytes; for width 16 that is 1024 colour bytes and 16 rows of (16 + 31) / 32 * 4
// = 4 mask bytes.
pack::Bytes bitmapImage(std::uint8_t width, std::uint8_t seed) {
    pack::Bytes b;
    pack::append32(b, 40);
    pack::append32(b, width);
    pack::append32(b, 2u * width); // colour and mask halves
    pack::append16(b, 1);
    pack::append16(b, 32);
    // Six zero 32-bit fields bring the header to 4 + 4 + 4 + 2 + 2 + 24 = 40 bytes, matching the
    // size written first.
    for (int i = 0; i < 6; ++i) {
        pack::append32(b, 0);
    }
    // Colour bytes count up from seed and wrap at 256, so different seeds give different image
    // bytes.
    for (unsigned i = 0; i < 4u * width * width; ++i) {
        b.push_back(static_cast<std::uint8_t>(seed + i));
    }
    b.resize(b.size() + width * ((width + 31) / 32 * 4), 0);
    return b;
}

pack::Bytes pngImage(std::size_t size) {
    pack::Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    b.resize(size, 0);
    return b;
}

pack::Bytes iconFile(const std::vector<pack::Bytes>& images, const std::vector<std::uint8_t>& widths) {
    pack::Bytes b;
    pack::append16(b, 0);
    pack::append16(b, 1);
    pack::append16(b, static_cast<std::uint16_t>(images.size()));
    // The first image starts after the 6-byte header and all 16-byte entries, and each later image
    // starts right after the one before; widths must have at least as many elements as images.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        // Width and height both take the given width, and the colour count and reserved bytes are
        // zero.
        b.push_back(widths[i]);
        b.push_back(widths[i]);
        b.push_back(0);
        b.push_back(0);
        pack::append16(b, 1);
        pack::append16(b, 32);
        pack::append32(b, static_cast<std::uint32_t>(images[i].size()));
        pack::append32(b, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto& image : images) {
        b.insert(b.end(), image.begin(), image.end());
    }
    return b;
}

pack::Bytes patternBytes(std::size_t size, std::uint32_t seed) {
    pack::Bytes b(size);
    std::uint32_t x = seed;
    for (auto& byte : b) {
        // A multiply-add step on 32-bit state that wraps modulo 2^32; only the top byte of each
        // new state is kept.
        x = x * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(x >> 24);
    }
    return b;
}

std::size_t MemorySource::read(std::uint8_t* buffer, std::size_t count) {
    // Bounded by the request, by step and by what is left, so once everything has been handed out
    // each read returns 0.
    const std::size_t n = std::min({count, step, data.size() - position});
    std::copy(data.begin() + position, data.begin() + position + n, buffer);
    position += n;
    return n;
}

std::size_t LyingSource::read(std::uint8_t* buffer, std::size_t count) {
    // Fills with 0x5A until the delivered count runs out, whatever size() announced, then returns
    // 0.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
    std::fill(buffer, buffer + n, 0x5A);
    left -= n;
    return n;
}

} // namespace pack_test
