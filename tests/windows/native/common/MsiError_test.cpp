/*
 * Tests the text that msi::makeMessage and msi::Error build: the caller's message, then "MSI error
 * [code]" and a description in parentheses. The description comes from a message library, or reads
 * "No description" when none is found. A fixture library from the build tree supplies the
 * descriptions, and a library that cannot be loaded raises a SysError instead. NoMoreItemsError is
 * checked to carry 259 and to be caught as msi::Error.
 */
#include <gtest/gtest.h>

#include <string>

#include "ErrorHandling.h"
#include "MsiError.h"
#include "WinErrorHandling.h"
#include "TestSupport.h"

namespace {

std::wstring messageLibrary() {
    return testing_support::findInBuildTree(L"fixtures", L"msimessages.dll");
}

} // namespace

TEST(MsiMessageTest, DescriptionFromTheMessageLibrary) {
    const struct {
        const char* message;
        UINT code;
        const char* text;
    } cases[] = {
        {"MsiGetProductInfo({X}, VersionString) failed", 1605,
         "MsiGetProductInfo({X}, VersionString) failed. MSI error [1605](This action is only valid for products that "
         "are currently installed.)"},
        // Non-ASCII descriptions arrive as UTF-8; a message ending in a stop gets a blank only.
        {"Install failed.", 1603, "Install failed. MSI error [1603](Fatal error during installation \xC3\xB6)"},
        // A code the library has no string for: its block of 16 (125, for 1984 to 1999) is absent.
        {"Query failed:", 1990, "Query failed: MSI error [1990](No description)"},
        // 1608 shares its block with 1603 and 1605; its entry there is empty, and so is its description.
        {"Query failed:", 1608, "Query failed: MSI error [1608]()"},
        {"", 1605, "MSI error [1605](This action is only valid for products that are currently installed.)"},
    };
    for (const auto& c : cases) {
        // How the message is joined: "failed" gets ". " before "MSI error", while "Install
        // failed." and "Query failed:" get only a blank. An empty message yields text that starts
        // with "MSI error".
        EXPECT_EQ(c.text, msi::makeMessage(c.message, c.code, messageLibrary())) << c.code;
    }
}

TEST(MsiMessageTest, UnloadableLibraryIsASystemErrorNamingIt) {
    testing_support::TempDir dir;
    const std::wstring missing = dir / L"nothere.dll";
    try {
        msi::makeMessage("call failed", 1605, missing);
        FAIL() << "no error";
    } catch (const KxError<SysError>& e) {
        const std::string text = e.baseMessage();
        // The message names the full path that was asked for and ends with the system error code.
        EXPECT_EQ(0u, text.find("LoadLibraryExW(" + tstrings::toUtf8(missing) + ") failed. System error [")) << text;
        EXPECT_NE(std::string::npos, std::string(e.what()).find("makeMessage(): ")) << e.what();
    }
}

TEST(MsiErrorTest, TextCodeAndSystemLibraryWithoutStringTable) {
    // The system's msimsg.dll under Wine holds no texts.
    const msi::Error fromBuilder(tstrings::TextBuilder() << L"MsiGetProperty(" << 7u << L", NAME) failed", 1605);
    // The constructor takes a TextBuilder, and what() returns the whole built text.
    EXPECT_EQ(1605u, fromBuilder.getCode());
    EXPECT_STREQ("MsiGetProperty(7, NAME) failed. MSI error [1605](No description)", fromBuilder.what());

    // A UTF-8 std::string is accepted as well and kept byte for byte.
    const msi::Error fromUtf8(std::string("Caf\xC3\xA9 failed"), 3010);
    EXPECT_EQ(3010u, fromUtf8.getCode());
    EXPECT_STREQ("Caf\xC3\xA9 failed. MSI error [3010](No description)", fromUtf8.what());
}

TEST(MsiErrorTest, NoMoreItemsCarries259AndIsCaughtAsError) {
    try {
        // Thrown with only a message; the NoMoreItemsError type supplies the 259 code itself.
        KX_THROW_ERROR(msi::NoMoreItemsError(tstrings::TextBuilder() << L"MsiViewFetch(5) failed"));
    } catch (const msi::Error& e) {
        EXPECT_EQ(259u, e.getCode());
        // Caught through the base class, while the object is still the derived type.
        EXPECT_NE(nullptr, dynamic_cast<const msi::NoMoreItemsError*>(&e));
        const std::string text = e.what();
        // what() puts the name of the throwing function before "(): " and the message after it.
        EXPECT_NE(std::string::npos, text.find("(): MsiViewFetch(5) failed. MSI error [259](No description)")) << text;
        // Returning here means the FAIL below runs only if nothing was caught.
        return;
    }
    FAIL() << "not caught as msi::Error";
}
