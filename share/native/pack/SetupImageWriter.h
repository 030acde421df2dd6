#pragma once

#include <cstdint>
#include <string>

#include "ByteIo.h"
#include "VersionResource.h"

namespace pack {

// What a setup program carries beside the package.
struct SetupContents {
    // Embedded as it stands when `withProductCode`.
    bool withProductCode = true;
    std::string productCode;
    VersionFields version;
    // The level the manifest asks Windows to start the program at.
    std::string executionLevel = "asInvoker";
    // The icon file's bytes; empty for none.
    Bytes icon;
};

// The largest package a setup program carries: 2 GiB less one byte. Windows Installer opens no
// package of 2 GB or more, and the setup program writes the package out in one piece, whose size
// the platform's writes take as a signed 32-bit count.
const std::uint64_t maxPackageSize = 0x7FFFFFFF;

// True for a braced GUID: 38 characters, "{" 8-4-4-4-12 hexadecimal digits "}".
bool isProductCode(const std::string& text);

// Writes the prebuilt program `stub` with a new last section holding its resources rebuilt: its
// own (the version resource replaced, the manifest asking for the execution level), the package (if any) as RCDATA "MSI" on a page of its own,
// the product code as RCDATA "PRODUCT_CODE" (no terminator), the version resource made from
// `contents`, and the icon's images. The package is streamed in bounded pieces. Answers the number
// of bytes written.
std::uint64_t writeSetupImage(const Bytes& stub, ByteSource* package, const SetupContents& contents, ByteSink& out);

// Refuses a package larger than maxPackageSize, naming it and the limit.
void checkPackageSize(const std::string& name, std::uint64_t size);

} // namespace pack
