#pragma once

#include <cstdint>
#include <string>

#include "ByteIo.h"
#include "VersionResource.h"

namespace pack {

// What a setup program carries beside the package.
struct SetupContents {
    std::string productCode;
    VersionFields version;
    // The icon file's bytes; empty for none.
    Bytes icon;
};

// The largest package a setup program carries: the largest that Windows Installer still opens.
const std::uint64_t maxPackageSize = 0x7FFFF000;

// True for a braced GUID: 38 characters, "{" 8-4-4-4-12 hexadecimal digits "}".
bool isProductCode(const std::string& text);

// Writes the prebuilt program `stub` with a new last section holding its resources rebuilt: its
// own (the version resource replaced), the package as RCDATA "MSI" on a page of its own, the
// product code as RCDATA "PRODUCT_CODE" (upper-cased, no terminator), the version resource made
// from `contents`, and the icon's images. The package is streamed in bounded pieces.
void writeSetupImage(const Bytes& stub, ByteSource& package, const SetupContents& contents, ByteSink& out);

} // namespace pack
