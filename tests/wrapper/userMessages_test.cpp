// What a person reads when a run fails, end to end under Wine: for the failures a user meets, a
// plain sentence that says what happened and what to do, a blank line, then the technical text
// for support; other failures keep the technical text alone.
#include <gtest/gtest.h>

#include <windows.h>

#include "SetupRuns.h"
#include "TestSupport.h"
#include "WinErrorHandling.h"
#include "WinSysInfo.h"

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::exitedWith;
using testing_support::lines;

namespace {

// The sentence for every case whose setup program lacks a resource or holds an unreadable product
// code, the same whether it installs, extracts or uninstalls.
const std::wstring damaged =
    L"This setup program is damaged: a part of it is missing or cannot be read. Please download it again.";

// Expected text for a TMP that cannot be used, with the folder and the system's reason put in,
// e.g. the missing "no such folder" with "Path not found" for system error 3.
std::wstring tempFolderSentence(const std::wstring& folder, const std::wstring& reason) {
    return L"The setup program cannot use the temporary folder " + folder + L": " + reason +
           L". It writes the installation package there first; the TMP environment variable chooses that folder. "
           L"Free some space there, or set TMP to a folder that you can write to, and run the setup program again.";
}

// Expected text for an extract target that cannot be made or written, e.g. a path below a plain
// file with "File already exists".
std::wstring extractSentence(const std::wstring& folder, const std::wstring& reason) {
    return L"The package cannot be extracted to the folder " + folder + L": " + reason +
           L". Choose a folder that you can write to and that has enough free space, and run the setup program "
           L"again.";
}

} // namespace

TEST(UserMessageTest, ASentenceToActOnThenTheTechnicalText) {
    // Wine takes its DLL overrides from the environment a process was started with: the one the
    // test gets from CTest reaches the setup programs.
    wchar_t overrides[256] = {};
    ::GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, 256);
    // The "msiexec.exe=d" entry keeps Wine's msiexec from starting, which the "msiexec that cannot
    // be started" case needs; ASSERT ends the test at once when it is absent.
    ASSERT_NE(std::wstring::npos, std::wstring(overrides).find(L"msiexec.exe=d")) << "run through CTest";
    // root holds a plain file "a file", so extracting to "a file\below" fails creating "a file\";
    // temp is the parent of a TMP folder that is never made.
    TempDir root;
    TempDir temp;
    testing_support::writeFile(root / L"a file", "not a folder");
    // "C:\" plus MAX_PATH (260) 't' characters is 263 long, too long for GetTempPath, which fails
    // with system error 206.
    const std::wstring longTmp = L"C:\\" + std::wstring(MAX_PATH, L't');
    const std::wstring msiexec = SysInfo::getMsiexecPath();
    const struct {
        const char* name;
        std::wstring setup;
        std::wstring args;
        std::wstring tempDir;                                          // empty: a fresh folder
        std::wstring sentence;                                         // empty: the technical text alone
        std::wstring technical;                                        // its start
    } cases[] = {
        {"install without its package", L"setup_no_package.exe", L"/qb", L"", damaged,
         L"cannot find resource (name='msi', type='#10')"},
        {"extract without its package", L"setup_no_package.exe", L"extract \"" + root / L"never made" + L"\"", L"",
         damaged, L"cannot find resource (name='msi', type='#10')"},
        {"uninstall with a damaged product code", L"setup_bad_code.exe", L"uninstall", L"", damaged,
         L"IIDFromString({7A2D0370-1652-441C-B472-AC12E324B23}) failed"},
        {"uninstall without a product code", L"setup_no_product_code.exe", L"uninstall", L"", damaged,
         L"cannot find resource (name='product_code', type='#10')"},
        {"a TMP that does not exist", L"setup_simple.exe", L"/qb", temp / L"no such folder",
         tempFolderSentence(temp / L"no such folder", L"Path not found"),
         L"createTempFile(, .tmp, " + temp / L"no such folder" + L") failed. System error [3](system error 3 (Path not found))"},
        // The host's /sys, where nothing new may be made.
        {"a TMP nobody may write in", L"setup_simple.exe", L"/qb", L"Z:\\sys",
         tempFolderSentence(L"Z:\\sys", L"Access denied"),
         L"createTempFile(, .tmp, Z:\\sys) failed. System error [5](system error 5 (Access denied))"},
        {"a TMP too long for the system", L"setup_simple.exe", L"/qb", longTmp,
         tempFolderSentence(longTmp, L"File name is too long"),
         L"GetTempPath failed. System error [206](system error 206 (File name is too long))"},
        {"extract into a file", L"setup_simple.exe", L"extract \"" + root / L"a file\\below" + L"\"", L"",
         extractSentence(root / L"a file\\below", L"File already exists"), L"CreateDirectory(" + root / L"a file\\" + L") failed. System error ["},
        {"extract into a folder nobody may write in", L"setup_simple.exe", L"extract Z:\\sys", L"",
         extractSentence(L"Z:\\sys", L"Access denied"), L"createTempFile(vyk, .tmp, Z:\\sys) failed. System error [5]"},
        // Wine refuses to start its msiexec (the test's own environment disables it), as a broken
        // Windows Installer would.
        {"msiexec that cannot be started", L"setup_simple.exe", L"/qb", L"",
         L"Windows Installer (" + msiexec + L") cannot be started: " + systemMessageText(ERROR_MOD_NOT_FOUND) +
             L". Restart the computer and run the setup program again.",
         L"CreateProcess(" + msiexec + L", \""},
        {"another failure: the technical text alone", L"setup_simple.exe", L"uninstall /l*v", L"", L"",
         L"The log option /l*v needs a file name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new empty folder per case, used as TMP unless the case names its own; it must still be
        // empty after the run, so a failing run may leave no temporary file there.
        TempDir fresh;
        RunOptions options;
        options.tempDir = c.tempDir.empty() ? fresh.path() : c.tempDir;
        // The child runs without VORLAN_DEBUG whatever the test's own environment holds.
        options.unsetEnv.push_back(L"VORLAN_DEBUG");
        const RunResult r = testing_support::runProgram(testing_support::setupPath(c.setup), c.args, options);
        // Every case fails with -1, which reads as 0xFFFFFFFF once taken as an unsigned exit code.
        EXPECT_TRUE(exitedWith(r, 0xFFFFFFFFu));
        // Each failure shows exactly one message box.
        ASSERT_EQ(1u, r.boxes.size());
        const std::wstring& text = r.boxes[0].text;
        const std::wstring expected = c.sentence.empty() ? c.technical : c.sentence;
        // rfind with position 0 only matches at the start, so this is a prefix test: the technical
        // texts are starts only, e.g. "System error [" without its code.
        EXPECT_EQ(0u, text.rfind(expected, 0)) << tstrings::toUtf8(text);
        if (!c.sentence.empty()) {
            // With a sentence, the first blank line splits it from the technical text.
            const auto blank = text.find(L"\n\n");
            ASSERT_NE(std::wstring::npos, blank) << tstrings::toUtf8(text);
            // The sentence must stay on one line, and the technical text must start right after
            // the two line feeds, at blank + 2.
            EXPECT_EQ(std::wstring::npos, text.substr(0, blank).find(L'\n')) << tstrings::toUtf8(text);
            EXPECT_EQ(0, text.compare(blank + 2, c.technical.size(), c.technical)) << tstrings::toUtf8(text);
        } else {
            // Without a sentence the whole box is a single line.
            EXPECT_EQ(std::wstring::npos, text.find(L'\n')) << tstrings::toUtf8(text);
        }
        // The same text, compared line by line, is written to standard error.
        EXPECT_EQ(lines(tstrings::toUtf8(text)), lines(r.stdErr));
        EXPECT_TRUE(testing_support::listDir(fresh.path()).empty());
    }
}
