#pragma once

#include <cstdint>
#include <vector>

#include "ByteIo.h"

namespace pack {

// The resources a Windows icon file (.ico) becomes in a program: one RT_ICON per image,
// numbered from `firstId`, and the RT_GROUP_ICON that lists them.
struct IconResources {
    std::vector<Bytes> images;
    Bytes group;
};

// Refuses, with a message saying why, a file that is not a valid icon: a bad header, no images,
// an image outside the file, or an image that is neither a bitmap nor a PNG.
IconResources readIconFile(const Bytes& file, std::uint16_t firstId);

} // namespace pack
