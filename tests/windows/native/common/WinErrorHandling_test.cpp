/*
 * Checks how SysError builds its message from a caller's text, a label and a system code, and how
 * the helpers turn codes into trimmed system descriptions. failDeleteOf provokes a real
 * DeleteFileW failure and returns the base message of the error that KX_THROW_LAST_ERROR raises,
 * or an empty string if the delete succeeded. rawSystemText reads the untrimmed system text for a
 * code, so the tests can compare it with what systemMessageText keeps.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "TestSupport.h"
#include "WinErrorHandling.h"

namespace {

std::string failDeleteOf(const std::wstring& path) {
    try {
        if (!::DeleteFileW(path.c_str())) {
            // ::DeleteFileW is passed as the address the error uses to find a module for its
            // description; an address in no module gives only the bare code, as tested below.
            KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "DeleteFile(" << path << ") failed", ::DeleteFileW);
        }
    } catch (const KxError<SysError>& e) {
        return e.baseMessage();
    }
    // Empty only when the delete succeeded, which makes the comparing test fail visibly.
    return "";
}

std::wstring rawSystemText(DWORD code) {
    LPWSTR buffer = nullptr;
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM,
                                     nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    // n is the character count FormatMessageW wrote, and a null buffer after a failure gives an
    // empty string.
    std::wstring text(buffer ? buffer : L"", n);
    ::LocalFree(buffer);
    return text;
}

} // namespace

TEST(SysErrorTest, ARealFailedCallCarriesItsCodeAndTheSystemDescription) {
    testing_support::TempDir dir;
    const std::wstring missing = dir / L"missing \u00E4.txt";
    // Wine's text for the code is "File not found." and a line end: both are trimmed.
    EXPECT_EQ("DeleteFile(" + tstrings::toUtf8(missing) + ") failed. System error [2](system error 2 (File not found))",
              failDeleteOf(missing));
}

TEST(SysErrorTest, MessageShapes) {
    // Each case gives the caller's text, the label and the full what(). A message ending in a
    // colon is followed by a space only, an empty one is left out with its separator, and a null
    // label becomes Some error.
    const struct { const char* msg; const char* label; const char* expected; } cases[] = {
        {"Open failed", "System error", "Open failed. System error [5](system error 5 (Access denied))"},
        {"Open failed:", "System error", "Open failed: System error [5](system error 5 (Access denied))"},
        {"", "System error", "System error [5](system error 5 (Access denied))"},
        {"x", nullptr, "x. Some error [5](system error 5 (Access denied))"},
    };
    for (const auto& c : cases) {
        const SysError e(tstrings::TextBuilder(c.msg), nullptr, 5, c.label);
        EXPECT_STREQ(c.expected, e.what());
    }
}

TEST(SysErrorTest, AnAddressInNoModuleGivesTheBareDetailAndAWarning) {
    testing_support::CapturingAppender log;
    const void* nowhere = reinterpret_cast<const void*>(static_cast<uintptr_t>(0x10));
    const SysError e(tstrings::TextBuilder("Call failed"), nowhere, 87, "System error");
    // No parenthesised description is appended when the module lookup fails.
    EXPECT_STREQ("Call failed. System error [87]", e.what());
    ASSERT_EQ(1u, log.events.size());
    EXPECT_EQ(L"WARNING", log.events[0].levelName);
    // The address is printed as sixteen hexadecimal digits.
    EXPECT_EQ(L"GetModuleHandleEx() failed for 0000000000000010 address.", log.events[0].message);
}

TEST(SystemMessageTextTest, TrimmingAndFallbacks) {
    // What the system holds for the code: the full stop and the line end are what must go.
    ASSERT_EQ(L"File not found.\r\n", rawSystemText(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(L"File not found", systemMessageText(ERROR_FILE_NOT_FOUND));
    // A code the system has no text for gets the fallback wording.
    EXPECT_EQ(L"No description available", systemMessageText(0x2F0F0F0F));
    // A module without a message table falls back to the system's own text.
    EXPECT_EQ(L"File not found", systemMessageText(ERROR_FILE_NOT_FOUND, ::GetModuleHandleW(nullptr)));
    EXPECT_EQ(L"No description available", systemMessageText(0x2F0F0F0F, ::GetModuleHandleW(nullptr)));
    EXPECT_EQ(L"system error 2 (File not found)", describeSystemError(2));
}

TEST(DescribeComErrorTest, Win32FacilityUsesTheLowWord) {
    const HRESULT wrapped = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    // HRESULT_FROM_WIN32 of ERROR_FILE_NOT_FOUND is 0x80070002. Its low word 2 is looked up as a
    // Win32 code, giving the same text as the plain code above.
    EXPECT_EQ(L"COM error 0x80070002 (File not found)", describeComError(wrapped));
    EXPECT_EQ(L"COM error 0x80004005 (Call failed)", describeComError(E_FAIL));
}
