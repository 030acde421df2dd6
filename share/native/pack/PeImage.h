#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ByteIo.h"

namespace pack {

struct PeSection {
    std::string name;
    std::uint32_t virtualSize;
    std::uint32_t virtualAddress;
    std::uint32_t rawSize;
    std::uint32_t rawOffset;
    std::uint32_t characteristics;
};

struct PeDirectory {
    std::uint32_t rva;
    std::uint32_t size;
};

// The headers of a 64-bit PE image held in memory, checked as far as a tool that appends a
// section relies on them. Malformed images are refused with a message naming what is wrong.
class PeImage {
public:
    explicit PeImage(const Bytes& image);

    const Bytes& bytes() const { return image; }
    const std::vector<PeSection>& sections() const { return sectionList; }
    PeDirectory directory(unsigned index) const;

    std::uint32_t sectionAlignment() const { return get32(image, optionalHeader + 32); }
    std::uint32_t fileAlignment() const { return get32(image, optionalHeader + 36); }
    std::uint32_t sizeOfImage() const { return get32(image, optionalHeader + 56); }
    std::uint32_t sizeOfHeaders() const { return get32(image, optionalHeader + 60); }

    // Offsets of the fields a new section changes.
    std::size_t numberOfSectionsOffset() const { return fileHeader + 2; }
    std::size_t sizeOfInitializedDataOffset() const { return optionalHeader + 8; }
    std::size_t sizeOfImageOffset() const { return optionalHeader + 56; }
    std::size_t checkSumOffset() const { return optionalHeader + 64; }
    std::size_t directoryOffset(unsigned index) const { return optionalHeader + 112 + 8 * index; }
    std::size_t sectionHeaderOffset(std::size_t index) const { return sectionTable + 40 * index; }

    // File offset of the bytes at `rva`, valid for `size` bytes inside one section's raw data.
    std::size_t offsetOf(std::uint32_t rva, std::uint32_t size) const;

private:
    Bytes image;
    std::size_t fileHeader = 0;
    std::size_t optionalHeader = 0;
    std::size_t sectionTable = 0;
    std::uint32_t directoryCount = 0;
    std::vector<PeSection> sectionList;
};

enum : unsigned { RESOURCE_DIRECTORY = 2, SECURITY_DIRECTORY = 4 };

} // namespace pack
