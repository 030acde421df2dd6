/*
 * Tests tempName, which builds prefix, number and suffix into one name, and the set of characters
 * that a file name may not contain.
 */
#include <gtest/gtest.h>

#include <string>

#include "TempNames.h"

using namespace FileUtils::internal;

TEST(TempNameTest, NumberIsTheStartPlusAttemptReadAsSigned) {
    const struct {
        std::uint32_t start, attempt;
        // The number is start plus attempt in 32-bit unsigned arithmetic, then printed as signed.
        // So 0xFFFFFFF0 + 99 wraps to 83, and 0x7FFFFFFF + 1 prints as -2147483648.
        std::wstring name;
    } cases[] = {
        {0, 0, L"p0.s"},
        {123456, 7, L"p123463.s"},
        {0x7FFFFFFF, 0, L"p2147483647.s"},
        {0x7FFFFFFF, 1, L"p-2147483648.s"},
        {0x80000000, 0, L"p-2147483648.s"},
        {0xFFFFFFFF, 0, L"p-1.s"},
        {0xFFFFFFFF, 1, L"p0.s"},
        {0xFFFFFFF0, 99, L"p83.s"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.name, tempName(L"p", L".s", c.start, c.attempt)) << c.start << "+" << c.attempt;
    }
    EXPECT_EQ(L"-5", tempName(L"", L"", static_cast<std::uint32_t>(-5), 0));
    EXPECT_EQ(L"\u00F6 12 \u4E2D", tempName(L"\u00F6 ", L" \u4E2D", 12, 0));
}

TEST(TempNameTest, IllegalCharacters) {
    // The set is the 32 control characters 0 to 31 followed by nine punctuation characters, 41 in
    // all, in this order.
    std::wstring expected;
    for (wchar_t c = 0; c < 32; ++c) {
        expected += c;
    }
    expected += L"<>:\"|?*/\\";
    EXPECT_EQ(expected, illegalNameChars());
    EXPECT_EQ(41u, illegalNameChars().size());

    for (const std::wstring legal : {L"", L"vyk", L".tmp", L"a b", L"\u00F6\u4E2D", L"x.y-z_(1)"}) {
        EXPECT_FALSE(hasIllegalNameChars(legal));
    }
    for (wchar_t c : expected) {
        // std::wstring(1, c) keeps even a NUL, so the check has to find each character in the
        // middle of a name.
        EXPECT_TRUE(hasIllegalNameChars(L"ab" + std::wstring(1, c) + L"cd")) << static_cast<int>(c);
    }
}
