#pragma once

#include <string>

#include "ByteIo.h"

namespace pack {

// What the version resource of a setup program says, in UTF-8; an empty field is left out.
struct VersionFields {
    std::string productName;
    std::string productVersion;
    std::string manufacturer;
    std::string originalFilename;
};

// A VS_VERSIONINFO block for US English, Unicode: the fixed part carries the product version's
// first four numbers as file and product version, the string table FileDescription
// ("<ProductName> Setup"), ProductName, FileVersion, ProductVersion, CompanyName and
// OriginalFilename.
Bytes buildVersionResource(const VersionFields& fields);

// "a.b.c.d" as the two 32-bit halves of a fixed version; missing or unreadable parts are 0.
void parseVersion(const std::string& text, std::uint32_t& high, std::uint32_t& low);

} // namespace pack
