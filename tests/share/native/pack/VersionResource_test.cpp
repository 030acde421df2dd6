#include <gtest/gtest.h>

#include "VersionResource.h"

using namespace pack;

namespace {

// The text of the string block `key` in a version resource, or "(none)".
std::u16string stringValue(const Bytes& block, const std::u16string& key) {
    std::u16string needle = key;
    needle += u'\0';
    for (std::size_t at = 0; at + 6 + 2 * needle.size() <= block.size(); at += 2) {
        bool match = true;
        for (std::size_t k = 0; k < needle.size() && match; ++k) {
            match = get16(block, at + 6 + 2 * k) == needle[k];
        }
        if (match) {
            std::size_t value = (at + 6 + 2 * needle.size() + 3) / 4 * 4;
            std::u16string text;
            for (std::uint16_t n = get16(block, at + 2); n > 1; --n, value += 2) {
                text += static_cast<char16_t>(get16(block, value));
            }
            return text;
        }
    }
    return u"(none)";
}

} // namespace

TEST(VersionResourceTest, VersionNumbersFromText) {
    const struct {
        const char* text;
        std::uint32_t high;
        std::uint32_t low;
    } cases[] = {
        {"1.2.3", 0x00010002, 0x00030000},
        {"10.20.30.40", 0x000A0014, 0x001E0028},
        {"255.255.65535", 0x00FF00FF, 0xFFFF0000},
        {"2", 0x00020000, 0},
        {"", 0, 0},
        {"1.x.3", 0x00010000, 0},
        {"1.2.70000", 0x00010002, 0},
        {"1.2.3.4.5", 0x00010002, 0x00030004},
    };
    for (const auto& c : cases) {
        std::uint32_t high = 1;
        std::uint32_t low = 1;
        parseVersion(c.text, high, low);
        EXPECT_EQ(c.high, high) << c.text;
        EXPECT_EQ(c.low, low) << c.text;
    }
}

TEST(VersionResourceTest, FieldsTheTableHasAndNoOthers) {
    VersionFields fields;
    fields.productName = "Caf\xC3\xA9 \xE6\x97\xA5";
    fields.originalFilename = "setup.exe";
    const Bytes block = buildVersionResource(fields);
    EXPECT_EQ(block.size(), get16(block, 0));
    EXPECT_EQ(u"Caf\u00E9 \u65E5", stringValue(block, u"ProductName"));
    EXPECT_EQ(u"Caf\u00E9 \u65E5 Setup", stringValue(block, u"FileDescription"));
    EXPECT_EQ(u"setup.exe", stringValue(block, u"OriginalFilename"));
    EXPECT_EQ(u"(none)", stringValue(block, u"CompanyName"));
    EXPECT_EQ(u"(none)", stringValue(block, u"ProductVersion"));
    EXPECT_EQ(u"(none)", stringValue(block, u"FileVersion"));
}
