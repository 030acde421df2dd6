/*
 * Checks Guid: parsing from wide or byte text in several shapes, the messages of failed parses,
 * formatting under flag bits, the all-zero default, copying from a platform GUID, equality and
 * order, and generation. Short forms are completed to the 38-character braced, dashed shape before
 * they reach IIDFromString, and an error names whichever text was tried. messageOf and
 * testing_support::baseMessageOf reduce a failed parse to its base message for comparison.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ErrorHandling.h"
#include "Guid.h"
#include "TestSupport.h"

namespace {

// Upper case, braces and dashes: the 38-character shape toString gives without flags.
const wchar_t* const canonical = L"{7A2D0370-1652-441C-B472-AC12E324B234}";

// Returns the base message of a library error, a "not a KxError: " text for any other
// runtime_error so a wrong type fails visibly, or "no error" when parsing succeeds.
std::string messageOf(const std::wstring& text) {
    try {
        Guid g(text);
    } catch (const std::runtime_error& e) {
        const KxErrorBase* base = dynamic_cast<const KxErrorBase*>(&e);
        return base ? base->baseMessage() : std::string("not a KxError: ") + e.what();
    }
    return "no error";
}

} // namespace

TEST(GuidTest, AcceptedFormsParseToTheCanonicalValue) {
    // Each length differs by what is missing: 36 gets braces, 34 gets its four dashes, 32 gets
    // both, all reaching 38.
    const wchar_t* const accepted[] = {
        L"{7A2D0370-1652-441C-B472-AC12E324B234}", // 38, canonical
        L"{7a2d0370-1652-441c-b472-ac12e324b234}", // 38, lower case
        L"7A2D0370-1652-441C-B472-AC12E324B234",   // 36, no braces
        L"{7A2D03701652441CB472AC12E324B234}",     // 34, no dashes
        L"7a2d03701652441cb472ac12e324b234",       // 32, bare digits
    };
    for (const wchar_t* text : accepted) {
        EXPECT_EQ(canonical, Guid(std::wstring(text)).toString()) << text;
    }
}

TEST(GuidTest, RejectedFormsNameTheTextThatWasTried) {
    const struct {
        const wchar_t* input;
        const char* message;
    } cases[] = {
        // One brace only: nothing is added, the input goes to the parser as it is.
        {L"{7A2D0370-1652-441C-B472-AC12E324B234", "IIDFromString({7A2D0370-1652-441C-B472-AC12E324B234) failed"},
        {L"7A2D0370-1652-441C-B472-AC12E324B234}", "IIDFromString(7A2D0370-1652-441C-B472-AC12E324B234}) failed"},
        // Too short to complete.
        {L"7A2D0370-1652-441C", "IIDFromString(7A2D0370-1652-441C) failed"},
        {L"", "IIDFromString() failed"},
        // Completed to 38 characters but not hexadecimal: the completed text is the one shown.
        {L"XA2D03701652441CB472AC12E324B234", "IIDFromString({XA2D0370-1652-441C-B472-AC12E324B234}) failed"},
        // 33 bare characters: the completed form is 39 long, so the input is tried.
        {L"7A2D03701652441CB472AC12E324B2345", "IIDFromString(7A2D03701652441CB472AC12E324B2345) failed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.message, messageOf(c.input)) << c.input;
    }
}

TEST(GuidTest, ErrorCarriesTheSiteOfTheParser) {
    try {
        Guid g(std::wstring(L"nonsense"));
        FAIL() << "no error";
    } catch (const KxError<std::runtime_error>& e) {
        // what() carries the parsing function's site before the message, so only containment is
        // checked.
        EXPECT_NE(std::string::npos, std::string(e.what()).find("initGuid(): IIDFromString(nonsense) failed")) << e.what();
    }
}

TEST(GuidTest, ByteTextParsesLikeTheSameWideText) {
    // Byte text goes through the same completion as wide text, as the 32-digit case shows.
    EXPECT_EQ(Guid(std::wstring(canonical)), Guid(std::string("{7A2D0370-1652-441C-B472-AC12E324B234}")));
    EXPECT_EQ(Guid(std::wstring(canonical)), Guid(std::string("7a2d03701652441cb472ac12e324b234")));
    // Eight digits cannot be completed, so parsing fails.
    EXPECT_THROW(Guid(std::string("7a2d0370")), std::runtime_error);
}

TEST(GuidTest, ByteTextBeyondAsciiShowsEachByteAsTheCharacterOfItsValue) {
    // Bytes above 0x7F are taken as characters of the same value; the message, in UTF-8, shows
    // 0xE4 as the two bytes C3 A4.
    const std::string bytes = "{7A2D0370-1652-441C-B472-AC12E324B2\xE4\x80\xFF}";
    const std::string message = testing_support::baseMessageOf([&] { Guid g(bytes); });
    EXPECT_EQ("IIDFromString({7A2D0370-1652-441C-B472-AC12E324B2\xC3\xA4\xC2\x80\xC3\xBF}) failed", message);
}

TEST(GuidTest, ShapeFlags) {
    // Flags are bits, combined with | in the later cases.
    const Guid g{std::wstring(canonical)};
    const struct {
        int flags;
        const wchar_t* text;
    } cases[] = {
        {0, L"{7A2D0370-1652-441C-B472-AC12E324B234}"},
        {Guid::NoCurlyBrackets, L"7A2D0370-1652-441C-B472-AC12E324B234"},
        {Guid::NoDashes, L"{7A2D03701652441CB472AC12E324B234}"},
        {Guid::LowerCase, L"{7a2d0370-1652-441c-b472-ac12e324b234}"},
        {Guid::NoCurlyBrackets | Guid::NoDashes, L"7A2D03701652441CB472AC12E324B234"},
        {Guid::NoCurlyBrackets | Guid::NoDashes | Guid::LowerCase, L"7a2d03701652441cb472ac12e324b234"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, g.toString(c.flags)) << c.flags;
    }
}

TEST(GuidTest, DefaultIsAllZero) {
    EXPECT_EQ(L"{00000000-0000-0000-0000-000000000000}", Guid().toString());
    // A default Guid equals a value-initialised platform GUID.
    EXPECT_EQ(Guid(), Guid(GUID{}));
}

TEST(GuidTest, PlatformValueIsCopiedFieldForField) {
    // Data1, Data2, Data3 and the eight Data4 bytes appear in the text in that order.
    const GUID raw = {0x7A2D0370, 0x1652, 0x441C, {0xB4, 0x72, 0xAC, 0x12, 0xE3, 0x24, 0xB2, 0x34}};
    EXPECT_EQ(canonical, Guid(raw).toString());
}

TEST(GuidTest, EqualityAndOrderFollowTheText) {
    const Guid a(std::wstring(L"{0000000A-0000-0000-0000-000000000000}"));
    const Guid b(std::wstring(L"{00000001-0000-0000-0000-0000000000FF}"));
    const Guid c(std::wstring(L"{00000001-0000-0000-0000-000000000100}"));
    // The same value, parsed from other text into another object.
    const Guid sameAsA(std::wstring(L"0000000a000000000000000000000000"));
    EXPECT_TRUE(a == sameAsA);
    EXPECT_FALSE(a != sameAsA);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    // Text order: "0000000A" sorts after "00000001"; "...0FF" before "...100".
    EXPECT_TRUE(b < a);
    EXPECT_FALSE(a < b);
    EXPECT_TRUE(b < c);
    // Neither equal value is below the other, so < is a strict order.
    EXPECT_FALSE(a < sameAsA);
    EXPECT_FALSE(sameAsA < a);
}

TEST(GuidTest, GeneratedValuesDiffer) {
    std::set<std::wstring> seen;
    // Ten generated values must be non-zero and all distinct: the set of their texts reaches ten.
    for (int i = 0; i < 10; ++i) {
        const Guid g = Guid::generate();
        EXPECT_FALSE(g == Guid());
        seen.insert(g.toString());
    }
    EXPECT_EQ(10u, seen.size());
}
