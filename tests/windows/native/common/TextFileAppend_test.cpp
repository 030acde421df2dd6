/*
 * Tests appendText, which adds wide text as CRLF-terminated lines to a file in an encoding chosen
 * from the bytes already there. A new or empty file gets UTF-8 with its mark. A file with a mark
 * keeps that mark's encoding, content that decodes as UTF-8 gets UTF-8, and anything else gets the
 * ANSI code page. Open failures surface as system errors naming CreateFile.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "TestSupport.h"
#include "TextFileAppend.h"

using testing_support::TempDir;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// The first call sizes the result and the second fills it. The length is passed explicitly, so no
// terminating zero ends up in the bytes.
std::string ansi(const std::wstring& text) {
    const int n = ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], n, nullptr, nullptr);
    return bytes;
}

} // namespace

TEST(AppendTextTest, WritesInTheEncodingTheFileHas) {
    const std::wstring text = L"Gr\u00FC\u00DFe \u6771\n\nline three";
    // "Grüße 東\r\n\r\nline three\r\n" in each encoding.
    const std::string utf8 = "Gr\xC3\xBC\xC3\x9F" "e \xE6\x9D\xB1\r\n\r\nline three\r\n";
    // Explicit lengths of 22 and 24 keep the embedded zero bytes of UTF-16LE. Each "\n" of the
    // text becomes "\r\0\n\0".
    const std::string utf16 = std::string("G\0r\0\xFC\0\xDF\0e\0 \0\x71\x67\r\0\n\0\r\0\n\0", 22) +
                              std::string("l\0i\0n\0e\0 \0t\0h\0r\0e\0e\0\r\0\n\0", 24);
    const std::string ansiText = ansi(L"Gr\u00FC\u00DFe \u6771\r\n\r\nline three\r\n");
    const std::string bigUtf8(70000, 'a');
    // 65535 'a' bytes plus the two-byte ü make 65537 bytes, with the ü straddling offset 65536.
    // The file must still count as UTF-8.
    const std::string cutInCharacter = std::string(65535, 'a') + "\xC3\xBC";
    const struct {
        const char* name;
        bool exists;
        std::string before;
        std::string after;
    } cases[] = {
        {"new file: UTF-8 with its mark", false, "", "\xEF\xBB\xBF" + utf8},
        {"empty file: as a new one", true, "", "\xEF\xBB\xBF" + utf8},
        {"UTF-16LE with its mark", true, std::string("\xFF\xFEo\0k\0\r\0\n\0", 10), std::string("\xFF\xFEo\0k\0\r\0\n\0", 10) + utf16},
        {"UTF-8 with its mark", true, "\xEF\xBB\xBFok\r\n", "\xEF\xBB\xBFok\r\n" + utf8},
        {"UTF-8 without a mark", true, "caf\xC3\xA9\r\n", "caf\xC3\xA9\r\n" + utf8},
        {"plain ASCII, as msiexec's own log", true, "=== Logging started ===\r\n", "=== Logging started ===\r\n" + utf8},
        {"no UTF-8: the ANSI code page", true, "caf\xE9\r\n", "caf\xE9\r\n" + ansiText},
        {"UTF-8 past the part looked at", true, bigUtf8, bigUtf8 + utf8},
        {"a character cut at the end of the part looked at", true, cutInCharacter, cutInCharacter + utf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::wstring path = dir / L"setup log \u00E4.txt";
        if (c.exists) {
            writeFile(path, c.before);
        }
        // appendText converts each "\n" to "\r\n" and ends the text with one.
        FileUtils::appendText(path, text);
        EXPECT_TRUE(readFile(path) == c.after) << readFile(path).substr(0, 200);
    }
}

TEST(AppendTextTest, AppendsAgainBehindWhatIsThere) {
    TempDir dir;
    const std::wstring path = dir / L"twice.log";
    FileUtils::appendText(path, L"first");
    FileUtils::appendText(path, L"second");
    // Only the first call writes the UTF-8 mark; the second finds UTF-8 and appends behind it.
    EXPECT_EQ("\xEF\xBB\xBF" "first\r\nsecond\r\n", readFile(path));
}

TEST(AppendTextTest, AFileThatCannotBeOpenedIsASystemError) {
    TempDir dir;
    const std::string message = testing_support::baseMessageOf([&] { FileUtils::appendText(dir.path(), L"x"); });
    // Opening the folder itself as a file fails with access denied (5). The rfind at 0 checks only
    // the message's prefix.
    EXPECT_EQ(0u, message.rfind("CreateFile(" + tstrings::toUtf8(dir.path()) + ") failed. System error [5]", 0)) << message;
    const std::wstring missing = dir / L"no such folder\\x.log";
    EXPECT_EQ(0u, testing_support::baseMessageOf([&] { FileUtils::appendText(missing, L"x"); })
                      .rfind("CreateFile(" + tstrings::toUtf8(missing) + ") failed. System error [3]", 0));
    // A path in a missing folder fails with error 3 and creates nothing.
    EXPECT_FALSE(testing_support::exists(missing));
}
