/*
 * Tests tstrings: wide printf-style format and how its buffer grows, mode-based comparisons,
 * split, trim, replace, toLower and join, UTF-8 and ACP conversion, and TextBuilder's insertions
 * and handling of byte strings.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "ErrorHandling.h"
#include "tstrings.h"

using namespace tstrings;

TEST(FormatTest, UsesWideStringsForPercentS) {
    // %s takes a wide string here, and %08X pads the hexadecimal value with zeros to eight digits.
    EXPECT_EQ(L"a=wide, n=42, x=0000002A", format(L"a=%s, n=%u, x=%08X", L"wide", 42u, 42u));
    EXPECT_EQ(L"2024/03/05 07:08:09.010", format(L"%04u/%02u/%02u %02u:%02u:%02u.%03u", 2024u, 3u, 5u, 7u, 8u, 9u, 10u));
}

TEST(FormatTest, GrowsIn256UnitStepsAroundTheTerminator) {
    const std::wstring s255(255, L'x');
    const std::wstring s256(256, L'y');
    const std::wstring s700(700, L'z');
    // Lengths of 255, 256 and 700 sit on either side of the 256-unit steps. A result of 256
    // characters plus its terminator no longer fits in the first step.
    EXPECT_EQ(s255, format(L"%s", s255.c_str()));
    EXPECT_EQ(s256, format(L"%s", s256.c_str()));
    EXPECT_EQ(s700 + L"!", format(L"%s!", s700.c_str()));
}

TEST(FormatTest, GrowsEvenWhenAnEarlierCallLeftEinval) {
    const std::wstring s300(300, L'e');
    // An EINVAL left in errno by earlier code must not stop the buffer from growing for a
    // 300-character result.
    errno = EINVAL;
    EXPECT_EQ(s300, format(L"%s", s300.c_str()));
}

TEST(FormatTest, NullFormatIsAnInvalidArgument) {
    try {
        format(nullptr);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("Destination buffer can't be NULL", e.what());
    }
}

TEST(CompareTest, Table) {
    struct Case { const wchar_t* a; const wchar_t* b; CompareMode mode; bool eq, starts, ends; };
    // IGNORE_CASE folds only ASCII letters, so Ä and ä differ. An empty second string is a prefix
    // and a suffix but not equal. An unknown mode makes all three checks false.
    const Case cases[] = {
        {L"ABC", L"abc", IGNORE_CASE, true, true, true},
        {L"ABC", L"abc", CASE_SENSITIVE, false, false, false},
        {L"\u00C4", L"\u00E4", IGNORE_CASE, false, false, false},
        {L"ab", L"abc", IGNORE_CASE, false, false, false},
        {L"ab", L"abc", CASE_SENSITIVE, false, false, false},
        {L"abc", L"", CASE_SENSITIVE, false, true, true},
        {L"xABc", L"bC", IGNORE_CASE, false, false, true},
        {L"ABcx", L"aB", static_cast<CompareMode>(7), false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.a) + L" / " + c.b);
        EXPECT_EQ(c.eq, equals(c.a, c.b, c.mode));
        EXPECT_EQ(c.starts, startsWith(c.a, c.b, c.mode));
        EXPECT_EQ(c.ends, endsWith(c.a, c.b, c.mode));
    }
}

TEST(SplitTest, Table) {
    struct Case { const wchar_t* text; const wchar_t* delim; SplitMode mode; WStringVector expected; };
    // SPLIT_ALL keeps every empty piece, including a trailing one, and matches a multi-character
    // delimiter only as a whole. Empty text or an empty delimiter gives no pieces, and an unknown
    // mode splits like SPLIT_ALL.
    const Case cases[] = {
        {L"a*b**c*", L"*", SPLIT_ALL, {L"a", L"b", L"", L"c", L""}},
        {L"a*bb**c", L"*", SPLIT_COMPACT, {L"bb", L"c"}},
        {L"*", L"*", SPLIT_ALL, {L"", L""}},
        {L"one::two", L"::", SPLIT_ALL, {L"one", L"two"}},
        {L"a:b", L"::", SPLIT_ALL, {L"a:b"}},
        {L"", L"*", SPLIT_ALL, {}},
        {L"abc", L"", SPLIT_ALL, {}},
        {L"", L"*", SPLIT_COMPACT, {}},
        {L"xx*yy", L"*", static_cast<SplitMode>(5), {L"xx", L"yy"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.expected, split(c.text, c.delim, c.mode));
    }
}

TEST(SplitTest, AppendsToTheList) {
    WStringVector list{L"keep"};
    // This overload appends the pieces after what the list already holds.
    split(list, L"a,b", L",", SPLIT_ALL);
    EXPECT_EQ((WStringVector{L"keep", L"a", L"b"}), list);
}

TEST(TextOpsTest, TrimReplaceLowerJoin) {
    EXPECT_EQ(L"x y", trim(L"  x y  ", L" "));
    EXPECT_EQ(L"", trim(L" \t ", L" \t"));
    EXPECT_EQ(L"a", trim(L"\t a \t", L" \t"));
    // Matches are replaced left to right without overlap and without rescanning the inserted text,
    // so "aaa" gives "aa". An empty pattern changes nothing.
    EXPECT_EQ(L"aa", replace(L"aaa", L"aa", L"a"));
    EXPECT_EQ(L"aaa", replace(L"aaa", L"", L"b"));
    EXPECT_EQ(L"x\"\"y\"\"", replace(L"x\"y\"", L"\"", L"\"\""));
    // Only ASCII letters are lowered, and Ä stays as it is.
    EXPECT_EQ(L"abc\u00c4z", toLower(L"ABC\u00c4z"));
    const WStringVector none, one{L"a"}, three{L"a", L"b", L"c"};
    EXPECT_EQ(L"", join(none.begin(), none.end(), L", "));
    EXPECT_EQ(L"a", join(one.begin(), one.end(), L", "));
    EXPECT_EQ(L"a, b, c", join(three.begin(), three.end(), L", "));
}

TEST(ConversionTest, Utf8RoundTripAndInvalidInput) {
    const std::wstring text = L"Gr\u00FC\u00DFe \u6771\u4EAC \U0001F600";
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F" "e \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80";
    EXPECT_EQ(utf8, toUtf8(text));
    EXPECT_EQ(text, fromUtf8(utf8));
    EXPECT_EQ("", toUtf8(L""));
    EXPECT_EQ(L"", fromUtf8(""));
    // Invalid UTF-8 gives an empty result, not the part before the bad byte.
    EXPECT_EQ(L"", fromUtf8("abc\xC3" "def"));
    EXPECT_EQ(L"", fromUtf8("\xFF"));
    EXPECT_EQ(L"plain", fromACP(toACP(L"plain")));
    EXPECT_EQ(L"x", toNative(std::string("x")));
}

TEST(TextBuilderTest, Insertions) {
    const wchar_t* nullText = nullptr;
    TextBuilder b;
    // A null wide pointer inserts "NULL". Numbers are written in decimal, up to the 32-bit and
    // 64-bit unsigned maxima, and a std::string is read as UTF-8.
    b << L"w" << std::wstring(L"s") << nullText << "-" << 42 << -7 << 4294967295u << 18446744073709551615ull
      << std::string("\xC3\xA4");
    EXPECT_EQ(L"wsNULL-42-7429496729518446744073709551615\u00E4", b.str());
    EXPECT_EQ("wsNULL-42-7429496729518446744073709551615\xC3\xA4", b.utf8());
}

TEST(TextBuilderTest, ByteTextBeyondAscii) {
    // UTF-8 in a zero-terminated byte string keeps its characters; other bytes go one for one.
    TextBuilder utf8;
    utf8 << "caf\xC3\xA9";
    EXPECT_EQ(L"caf\u00E9", utf8.str());
    TextBuilder latin;
    latin << "caf\xE9";
    // The single byte E9 is not valid UTF-8 here, so it becomes the code unit with the same value,
    // U+00E9.
    EXPECT_EQ(L"caf\u00E9", latin.str());
    EXPECT_EQ(L"\u00E9x", TextBuilder(std::string("\xC3\xA9x")).str());
}

TEST(TextBuilderTest, ByteTextThatDoesNotDecodeStillShows) {
    // Shaped like UTF-8 but not decodable: each such byte shows as U+FFFD, the rest is kept.
    const std::wstring r = L"\uFFFD";
    const struct { const char* bytes; std::wstring shown; } cases[] = {
        {"a\xE0\x80\x80z", L"a" + r + r + r + L"z"},                         // overlong U+0000
        {"a\xF0\x8F\xBF\xBFz", L"a" + r + r + r + r + L"z"},                // overlong U+FFFF
        {"a\xED\xA0\x80z", L"a" + r + r + r + L"z"},                         // encoded surrogate D800
        {"a\xED\xBF\xBFz", L"a" + r + r + r + L"z"},                         // encoded surrogate DFFF
        {"a\xF4\x90\x80\x80z", L"a" + r + r + r + r + L"z"},                // U+110000
        {"\xF0\x9F\x98\x80 \xE0\x80\x80 \xC3\xA4", L"\U0001F600 " + r + r + r + L" \u00E4"},
        // The edges that do decode.
        {"\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF\xE0\xA0\x80\xF0\x90\x80\x80",
         L"\uD7FF\uE000\U0010FFFF\u0800\U00010000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        TextBuilder b;
        b << c.bytes;
        EXPECT_EQ(c.shown, b.str());
    }
    // The conversion itself still gives nothing for such text.
    EXPECT_EQ(L"", fromUtf8("a\xE0\x80\x80z"));
}
