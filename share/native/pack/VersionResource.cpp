/*
 * Builds a Windows VS_VERSIONINFO resource from VersionFields. parseVersion turns the product
 * version into the fixed part's two halves, and versionText converts each text to UTF-16 and cuts
 * it to length. block nests the pieces into length-prefixed blocks from the innermost outward, so
 * each parent copies its children already finished.
 */
#include "VersionResource.h"

#include <utility>
#include <vector>

#include "ErrorHandling.h"
#include "tstrings.h"

namespace pack {

namespace {

enum ValueType : std::uint16_t { BINARY = 0, TEXT = 1 };

// One block: length, value length, type, key, value, children, each part on a 32-bit boundary.
// The value length counts UTF-16 units for text and bytes for binary values.
Bytes block(const std::u16string& key, const Bytes& value, std::uint16_t valueLength, ValueType type,
            const std::vector<Bytes>& children) {
    // These six bytes hold the length, value length and type, filled in last once the total length
    // is known.
    Bytes b(6, 0);
    for (char16_t c : key) {
        append16(b, c);
    }
    append16(b, 0);
    // The value, like each child, must start on a 32-bit boundary, so padding follows the key.
    padTo(b, 4);
    b.insert(b.end(), value.begin(), value.end());
    for (const Bytes& child : children) {
        padTo(b, 4);
        b.insert(b.end(), child.begin(), child.end());
    }
    // The length field is 16 bits wide.
    if (b.size() > 0xFFFF) {
        KX_THROW("the package's properties are too long for a version resource");
    }
    put16(b, 0, static_cast<std::uint16_t>(b.size()));
    put16(b, 2, valueLength);
    put16(b, 4, type);
    return b;
}

Bytes stringBlock(const std::u16string& key, const std::u16string& text) {
    Bytes value;
    for (char16_t c : text) {
        append16(value, c);
    }
    append16(value, 0);
    // The value length counts the terminator, so "1.0" gives 4.
    return block(key, value, static_cast<std::uint16_t>(text.size() + 1), TEXT, {});
}

} // namespace

std::u16string versionText(const std::string& utf8) {
    std::u16string text = tstrings::utf16FromUtf8Replacing(utf8);
    if (text.size() > maxVersionTextLength) {
        // When the last unit kept would be a high surrogate, one fewer unit is kept so that the
        // pair stays whole. The result is then 4095 units long.
        const bool splitsPair = text[maxVersionTextLength - 1] >= 0xD800 && text[maxVersionTextLength - 1] <= 0xDBFF;
        text.resize(maxVersionTextLength - (splitsPair ? 1 : 0));
    }
    return text;
}

void parseVersion(const std::string& text, std::uint32_t& high, std::uint32_t& low) {
    // The installer's fields: major, minor, build; a fourth is allowed and ignored.
    const std::uint32_t limits[4] = {255, 255, 65535, 65535};
    std::uint32_t parts[4] = {0, 0, 0, 0};
    high = 0;
    low = 0;
    std::size_t i = 0;
    for (std::size_t p = 0;; ++p) {
        // Returning here leaves both halves 0. This happens at a fifth field, after a trailing
        // dot, or at a non-digit. "1.2." and "1.2.3.4.5", for example, both answer 0.0.0.0.
        if (p == 4 || i >= text.size() || text[i] < '0' || text[i] > '9') {
            return;
        }
        std::uint32_t n = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            n = n * 10 + static_cast<std::uint32_t>(text[i] - '0');
            // Checking at each digit keeps n from overflowing. Leading zeros still parse, so "007"
            // is 7.
            if (n > limits[p]) {
                return;
            }
        }
        parts[p] = n;
        if (i == text.size()) {
            break;
        }
        if (text[i] != '.') {
            return;
        }
        ++i;
    }
    // For "1.2.3", high is 0x00010002 and low is 0x00030000; a fourth field is parsed but dropped.
    high = (parts[0] << 16) | parts[1];
    low = parts[2] << 16;
}

Bytes buildVersionResource(const VersionFields& fields) {
    std::uint32_t high = 0;
    std::uint32_t low = 0;
    parseVersion(fields.productVersion, high, low);
    Bytes fixed;
    // VS_FIXEDFILEINFO: signature, structure version, the file version and product version (both
    // from the product version), flags mask 0x3F, no flags, OS, file type, no subtype and no date.
    for (std::uint32_t v : {0xFEEF04BDu, 0x00010000u, high, low, high, low, 0x3Fu, 0u, 0x40004u /* VOS_NT_WINDOWS32 */,
                            1u /* VFT_APP */, 0u, 0u, 0u}) {
        append32(fixed, v);
    }

    std::vector<Bytes> strings;
    const std::u16string productName = versionText(fields.productName);
    const std::u16string version = versionText(fields.productVersion);
    const std::u16string description = !fields.description.empty() ? versionText(fields.description)
                                       : productName.empty()        ? std::u16string()
                                                                    : productName + u" Setup";
    const std::vector<std::pair<std::u16string, std::u16string>> table = {
        {u"CompanyName", versionText(fields.manufacturer)},
        {u"FileDescription", description},
        {u"FileVersion", version},
        {u"LegalCopyright", versionText(fields.copyright)},
        {u"OriginalFilename", versionText(fields.originalFilename)},
        {u"ProductName", productName},
        {u"ProductVersion", version},
    };
    // Empty texts are left out of the table.
    for (const auto& entry : table) {
        if (!entry.second.empty()) {
            strings.push_back(stringBlock(entry.first, entry.second));
        }
    }
    // The key "040904B0" names the same language (0x0409) and code page (1200, UTF-16) that the
    // Translation value lists.
    const Bytes stringTable = block(u"040904B0", {}, 0, TEXT, strings);
    const Bytes stringFileInfo = block(u"StringFileInfo", {}, 0, TEXT, {stringTable});
    Bytes translation;
    append16(translation, 0x0409);
    append16(translation, 1200);
    // A binary value, so its length (4) counts bytes: one language and one code page.
    const Bytes var = block(u"Translation", translation, 4, BINARY, {});
    const Bytes varFileInfo = block(u"VarFileInfo", {}, 0, TEXT, {var});
    return block(u"VS_VERSION_INFO", fixed, static_cast<std::uint16_t>(fixed.size()), BINARY,
                 {stringFileInfo, varFileInfo});
}

} // namespace pack
