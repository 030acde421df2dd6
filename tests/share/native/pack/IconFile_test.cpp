/*
 * Tests readIconFile, which turns an .ico file into one resource per image plus a group directory.
 * The group keeps the file's 6-byte header and the first 12 bytes of each 16-byte entry. In place
 * of the 4-byte image offset it puts a 2-byte resource number, counting up from the number passed
 * in. Damaged copies of a good file show that each kind of damage has its own message.
 */
#include <gtest/gtest.h>

#include <functional>

#include "IconFile.h"
#include "PackTestImages.h"
#include "TestSupport.h"

using namespace pack;
using testing_support::baseMessageOf;

namespace {

// One 16-pixel bitmap image that both tests share.
const Bytes small = pack_test::bitmapImage(16, 3);

// Only the leading eight-byte PNG signature marks it as PNG; the 56 bytes of 7s that fill it to 64
// bytes are arbitrary.
Bytes png() {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    b.resize(64, 7);
    return b;
}

} // namespace

TEST(IconFileTest, EachImageBecomesAnIconAndTheGroupNumbersThem) {
    const Bytes file = pack_test::iconFile({small, png()}, {16, 0});
    const IconResources icons = readIconFile(file, 5);
    ASSERT_EQ(2u, icons.images.size());
    EXPECT_EQ(small, icons.images[0]);
    EXPECT_EQ(png(), icons.images[1]);
    // 6 header bytes plus 14 bytes per group entry: with two images that is 6 + 28 = 34.
    ASSERT_EQ(6u + 2 * 14, icons.group.size());
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 6), Bytes(icons.group.begin(), icons.group.begin() + 6));
    for (std::size_t i = 0; i < 2; ++i) {
        // The file's entry up to the image size, then the resource number instead of the offset.
        EXPECT_EQ(Bytes(file.begin() + 6 + 16 * i, file.begin() + 6 + 16 * i + 12),
                  Bytes(icons.group.begin() + 6 + 14 * i, icons.group.begin() + 6 + 14 * i + 12));
        // The first number passed is 5, so the two images become resources 5 and 6, stored right
        // after each entry's first 12 bytes.
        EXPECT_EQ(5 + i, get16(icons.group, 6 + 14 * i + 12));
    }
}

TEST(IconFileTest, FilesThatAreNoIconsAreRefused) {
    const Bytes good = pack_test::iconFile({small}, {16});
    // Each damaged file is a copy of the good one with one field changed, so only that change can
    // cause the refusal.
    auto changed = [&](std::function<void(Bytes&)> change) {
        Bytes b = good;
        change(b);
        return b;
    };
    const struct {
        const char* name;
        Bytes file;
        std::string message;
    } cases[] = {
        {"empty", Bytes(), "not a Windows icon file (no icon header)"},
        {"cursor type", changed([](Bytes& b) { put16(b, 2, 2); }), "not a Windows icon file (no icon header)"},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', '!', '!'}, "not a Windows icon file (no icon header)"},
        {"no images", changed([](Bytes& b) { put16(b, 4, 0); }), "the icon file holds no images"},
        {"directory cut short", changed([](Bytes& b) { put16(b, 4, 200); }), "the icon file's directory is cut short"},
        {"image beyond the end", changed([](Bytes& b) { put32(b, 14, static_cast<std::uint32_t>(b.size())); }),
         "icon image 1 lies outside the icon file"},
        {"image size zero", changed([](Bytes& b) { put32(b, 14, 0); }), "icon image 1 lies outside the icon file"},
        {"image inside the header", changed([](Bytes& b) { put32(b, 18, 2); }), "icon image 1 lies outside the icon file"},
        {"image neither bitmap nor png", changed([](Bytes& b) { put32(b, 22, 12); }),
         "icon image 1 is neither a bitmap nor a PNG image"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.message, baseMessageOf([&] { readIconFile(c.file, 1); })) << c.name;
    }
}
