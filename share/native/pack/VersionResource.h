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
    // Empty: "<productName> Setup".
    std::string description;
    std::string copyright;
};

// The longest text a field keeps, in UTF-16 units. Seven fields of this length (the version
// twice) still fit the 64 KiB a version resource can have.
const std::size_t maxVersionTextLength = 4096;

// A VS_VERSIONINFO block for US English, Unicode: the fixed part carries the product version as
// file and product version, the string table FileDescription (by default "<ProductName> Setup"),
// ProductName, FileVersion, ProductVersion, CompanyName, LegalCopyright and OriginalFilename, each text cut to
// maxVersionTextLength units (never between the halves of a surrogate pair).
Bytes buildVersionResource(const VersionFields& fields);

// A field's text as the version resource holds it: UTF-16, cut to maxVersionTextLength units.
std::u16string versionText(const std::string& utf8);

// The text as Windows Installer reads a ProductVersion: "major.minor.build", 1 to 3 fields of
// decimal digits (major and minor up to 255, build up to 65535) and an optional fourth field
// (up to 65535) that is ignored. Answers major.minor.build.0 as the two 32-bit halves of a fixed
// version; any other text (blanks, empty or out-of-range fields, letters) answers 0.0.0.0.
void parseVersion(const std::string& text, std::uint32_t& high, std::uint32_t& low);

} // namespace pack
