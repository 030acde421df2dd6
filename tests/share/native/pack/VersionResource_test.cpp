/*
 * Tests parseVersion, which turns a version text into the two 32-bit halves of a fixed file
 * version or into zeros when the text is not a version, and buildVersionResource, which lays
 * VersionFields out as a version resource block. stringValue finds a string entry in a built block
 * by its key and reads its text back, so the tests can check each field, including texts cut to
 * maxVersionTextLength and the FileDescription made from the product name when no description is
 * given.
 */
#include <gtest/gtest.h>

#include "VersionResource.h"

using namespace pack;

namespace {

// The text of the string block `key` in a version resource, or "(none)".
std::u16string stringValue(const Bytes& block, const std::u16string& key) {
    // The key is matched with its closing NUL, so "ProductName" does not match a longer key that
    // starts with it.
    std::u16string needle = key;
    needle += u'\0';
    // An entry starts with three 16-bit words (length, value length, type), then its key; the scan
    // goes in 2-byte steps, so the first place that matches wins.
    for (std::size_t at = 0; at + 6 + 2 * needle.size() <= block.size(); at += 2) {
        bool match = true;
        for (std::size_t k = 0; k < needle.size() && match; ++k) {
            match = get16(block, at + 6 + 2 * k) == needle[k];
        }
        if (match) {
            // The value starts at the next 4-byte boundary after the key: at 100 with
            // "ProductName" and its NUL, 12 units or 24 bytes, the key ends at 130 and the value
            // starts at 132.
            std::size_t value = (at + 6 + 2 * needle.size() + 3) / 4 * 4;
            std::u16string text;
            // The value length at +2 counts UTF-16 units including the closing NUL, so all but
            // that unit are read; a length of 0 or 1 gives empty text.
            for (std::uint16_t n = get16(block, at + 2); n > 1; --n, value += 2) {
                text += static_cast<char16_t>(get16(block, value));
            }
            return text;
        }
    }
    return u"(none)";
}

} // namespace

// One rule, the installer's reading of ProductVersion: major.minor.build within 255.255.65535, a
// fourth field ignored; anything else is no version at all.
TEST(VersionResourceTest, VersionNumbersFromText) {
    const struct {
        const char* text;
        std::uint32_t high;
        std::uint32_t low;
    } cases[] = {
        {"1.2.3", 0x00010002, 0x00030000},
        {"255.255.65535", 0x00FF00FF, 0xFFFF0000},
        {"10.20.30.40", 0x000A0014, 0x001E0000},
        {"1.2.3.65535", 0x00010002, 0x00030000},
        {"2", 0x00020000, 0},
        {"2.1", 0x00020001, 0},
        {"007.08.0009", 0x00070008, 0x00090000},
        {"", 0, 0},
        {"256.0.0", 0, 0},
        {"1.256.0", 0, 0},
        {"65536.0.0", 0, 0},
        {"1.2.65536", 0, 0},
        {"1.2.3.65536", 0, 0},
        {"99999999999999999999.1", 0, 0},
        {"1..2", 0, 0},
        {"1.2.", 0, 0},
        {".1", 0, 0},
        {" 1.2.3", 0, 0},
        {"1.2.3 ", 0, 0},
        {"1.x.3", 0, 0},
        {"1.2.3-beta", 0, 0},
        {"+1.2", 0, 0},
        {"1.2.3.4.5", 0, 0},
    };
    for (const auto& c : cases) {
        // Both start at 1, so a rejected text shows that parseVersion wrote zeros rather than
        // leaving the values untouched.
        std::uint32_t high = 1;
        std::uint32_t low = 1;
        parseVersion(c.text, high, low);
        EXPECT_EQ(c.high, high) << '"' << c.text << '"';
        EXPECT_EQ(c.low, low) << '"' << c.text << '"';
    }
}

// Texts too long for the 64 KiB of a version resource are cut, never inside a surrogate pair.
TEST(VersionResourceTest, LongTextsShortenedToWhatFits) {
    const std::string clef = "\xF0\x9D\x84\x9E"; // U+1D11E, two UTF-16 units
    const struct {
        const char* name;
        std::string text;
        std::u16string kept;
    } cases[] = {
        {"at the limit", std::string(maxVersionTextLength, 'a'), std::u16string(maxVersionTextLength, u'a')},
        {"far over", std::string(20000, 'b'), std::u16string(maxVersionTextLength, u'b')},
        {"pair across the cut", std::string(maxVersionTextLength - 1, 'c') + clef + "d",
         std::u16string(maxVersionTextLength - 1, u'c')},
        {"pair before the cut", std::string(maxVersionTextLength - 2, 'e') + clef + "f",
         std::u16string(maxVersionTextLength - 2, u'e') + u"\U0001D11E"},
    };
    // All five fields get the same text, so each is cut by the same rule.
    for (const auto& c : cases) {
        VersionFields fields;
        fields.productName = c.text;
        fields.manufacturer = c.text;
        fields.productVersion = c.text;
        fields.originalFilename = c.text;
        fields.copyright = c.text;
        Bytes block;
        ASSERT_NO_THROW(block = buildVersionResource(fields)) << c.name;
        // The block's first word holds its length and must equal its size, so the block stays
        // within what 16 bits can count.
        EXPECT_EQ(block.size(), get16(block, 0)) << c.name;
        EXPECT_EQ(c.kept, stringValue(block, u"ProductName")) << c.name;
        // " Setup" is added after the cut, so FileDescription may run past maxVersionTextLength.
        EXPECT_EQ(c.kept + u" Setup", stringValue(block, u"FileDescription")) << c.name;
        EXPECT_EQ(c.kept, stringValue(block, u"CompanyName")) << c.name;
        EXPECT_EQ(c.kept, stringValue(block, u"ProductVersion")) << c.name;
        EXPECT_EQ(c.kept, stringValue(block, u"OriginalFilename")) << c.name;
        EXPECT_EQ(c.kept, stringValue(block, u"LegalCopyright")) << c.name;
        // A description given is cut like the others and has nothing added.
        fields.description = c.text;
        ASSERT_NO_THROW(block = buildVersionResource(fields)) << c.name;
        EXPECT_EQ(c.kept, stringValue(block, u"FileDescription")) << c.name;
        EXPECT_EQ(block.size(), get16(block, 0)) << c.name;
    }
}

TEST(VersionResourceTest, FieldsTheTableHasAndNoOthers) {
    VersionFields fields;
    // UTF-8 for é and 日, which must come out as the UTF-16 units U+00E9 and U+65E5.
    fields.productName = "Caf\xC3\xA9 \xE6\x97\xA5";
    fields.originalFilename = "setup.exe";
    const Bytes block = buildVersionResource(fields);
    EXPECT_EQ(block.size(), get16(block, 0));
    EXPECT_EQ(u"Caf\u00E9 \u65E5", stringValue(block, u"ProductName"));
    EXPECT_EQ(u"Caf\u00E9 \u65E5 Setup", stringValue(block, u"FileDescription"));
    EXPECT_EQ(u"setup.exe", stringValue(block, u"OriginalFilename"));
    // A field not given leaves no entry at all, rather than an empty one.
    EXPECT_EQ(u"(none)", stringValue(block, u"CompanyName"));
    EXPECT_EQ(u"(none)", stringValue(block, u"ProductVersion"));
    EXPECT_EQ(u"(none)", stringValue(block, u"FileVersion"));
    EXPECT_EQ(u"(none)", stringValue(block, u"LegalCopyright"));
}

TEST(VersionResourceTest, DescriptionAndCopyrightGiven) {
    VersionFields fields;
    fields.productName = "Product";
    fields.description = "Installs Product";
    fields.copyright = "\xC2\xA9 2026 Maker";
    const Bytes block = buildVersionResource(fields);
    // A description given replaces the product name with " Setup" in FileDescription.
    EXPECT_EQ(u"Installs Product", stringValue(block, u"FileDescription"));
    EXPECT_EQ(u"\u00A9 2026 Maker", stringValue(block, u"LegalCopyright"));
    EXPECT_EQ(u"Product", stringValue(block, u"ProductName"));
}
