#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ByteIo.h"
#include "PeImage.h"

namespace pack {

// A type or a name in the resource tree: a number, or a name stored upper-cased as resource
// compilers store it.
struct ResourceId {
    bool named = false;
    std::uint16_t number = 0;
    std::u16string name;

    static ResourceId fromNumber(std::uint16_t n);
    static ResourceId fromName(const std::string& ascii);

    bool operator==(const ResourceId& other) const;
    // The loader's search order: names before numbers, names by their units, numbers ascending.
    bool operator<(const ResourceId& other) const;
};

// One resource. Its bytes are either held here or streamed in later (`streamedSize`), in which
// case the layout gives them a page of their own.
struct Resource {
    ResourceId type;
    ResourceId name;
    std::uint16_t language = 0;
    std::uint32_t codePage = 0;
    Bytes data;
    bool streamed = false;
    std::uint32_t streamedSize = 0;

    std::uint32_t size() const { return streamed ? streamedSize : static_cast<std::uint32_t>(data.size()); }
};

enum : std::uint16_t {
    RT_ICON_TYPE = 3,
    RT_RCDATA_TYPE = 10,
    RT_GROUP_ICON_TYPE = 14,
    RT_VERSION_TYPE = 16,
    RT_MANIFEST_TYPE = 24,
    LANGUAGE_EN_US = 0x409
};

// Every resource of an image, with a copy of its bytes.
std::vector<Resource> readResources(const PeImage& image);

// A resource section laid out at a given address: `head` holds the directory and every held
// resource; each streamed resource's bytes go at its offset in `streamedOffsets` (page-aligned,
// in the order the streamed resources were given), and the section's data ends at `size`.
struct ResourceSectionLayout {
    Bytes head;
    std::vector<std::uint64_t> streamedOffsets;
    std::uint64_t size = 0;
};

const std::uint32_t pageSize = 0x1000;

ResourceSectionLayout layoutResources(std::vector<Resource> resources, std::uint32_t sectionRva);

} // namespace pack
