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
    Bytes b(6, 0);
    for (char16_t c : key) {
        append16(b, c);
    }
    append16(b, 0);
    padTo(b, 4);
    b.insert(b.end(), value.begin(), value.end());
    for (const Bytes& child : children) {
        padTo(b, 4);
        b.insert(b.end(), child.begin(), child.end());
    }
    if (b.size() > 0xFFFF) {
        KX_THROW("the package's properties are too long for a version resource");
    }
    put16(b, 0, static_cast<std::uint16_t>(b.size()));
    put16(b, 2, valueLength);
    put16(b, 4, type);
    return b;
}

Bytes stringBlock(const std::u16string& key, const std::string& utf8) {
    const std::u16string text = tstrings::utf16FromUtf8Replacing(utf8);
    Bytes value;
    for (char16_t c : text) {
        append16(value, c);
    }
    append16(value, 0);
    return block(key, value, static_cast<std::uint16_t>(text.size() + 1), TEXT, {});
}

} // namespace

void parseVersion(const std::string& text, std::uint32_t& high, std::uint32_t& low) {
    std::uint32_t parts[4] = {0, 0, 0, 0};
    std::size_t i = 0;
    for (int p = 0; p < 4 && i < text.size(); ++p) {
        std::uint32_t n = 0;
        bool digits = false;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && n <= 0xFFFF) {
            n = n * 10 + static_cast<std::uint32_t>(text[i] - '0');
            digits = true;
            ++i;
        }
        if (!digits || n > 0xFFFF) {
            break;
        }
        parts[p] = n;
        if (i >= text.size() || text[i] != '.') {
            break;
        }
        ++i;
    }
    high = (parts[0] << 16) | parts[1];
    low = (parts[2] << 16) | parts[3];
}

Bytes buildVersionResource(const VersionFields& fields) {
    std::uint32_t high = 0;
    std::uint32_t low = 0;
    parseVersion(fields.productVersion, high, low);
    Bytes fixed;
    for (std::uint32_t v : {0xFEEF04BDu, 0x00010000u, high, low, high, low, 0x3Fu, 0u, 0x40004u /* VOS_NT_WINDOWS32 */,
                            1u /* VFT_APP */, 0u, 0u, 0u}) {
        append32(fixed, v);
    }

    std::vector<Bytes> strings;
    const std::vector<std::pair<std::u16string, std::string>> table = {
        {u"CompanyName", fields.manufacturer},
        {u"FileDescription", fields.productName.empty() ? std::string() : fields.productName + " Setup"},
        {u"FileVersion", fields.productVersion},
        {u"OriginalFilename", fields.originalFilename},
        {u"ProductName", fields.productName},
        {u"ProductVersion", fields.productVersion},
    };
    for (const auto& entry : table) {
        if (!entry.second.empty()) {
            strings.push_back(stringBlock(entry.first, entry.second));
        }
    }
    const Bytes stringTable = block(u"040904B0", {}, 0, TEXT, strings);
    const Bytes stringFileInfo = block(u"StringFileInfo", {}, 0, TEXT, {stringTable});
    Bytes translation;
    append16(translation, 0x0409);
    append16(translation, 1200);
    const Bytes var = block(u"Translation", translation, 4, BINARY, {});
    const Bytes varFileInfo = block(u"VarFileInfo", {}, 0, TEXT, {var});
    return block(u"VS_VERSION_INFO", fixed, static_cast<std::uint16_t>(fixed.size()), BINARY,
                 {stringFileInfo, varFileInfo});
}

} // namespace pack
