// The setup program as administrators and their tools run it, end to end under Wine on real
// packages: removal with a log and properties, extraction of the package, and the working folder
// and package that nobody else may change while msiexec runs.
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>

#include "AccessList.h"
#include "SetupRuns.h"
#include "TestSupport.h"
#include "UniqueHandle.h"
#include "WinSysInfo.h"

using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::exists;
using testing_support::exitedWith;
using testing_support::installWithMsiexec;
using testing_support::isInstalled;
using testing_support::listDir;
using testing_support::readFile;
using testing_support::runSetup;
using testing_support::traceLine;

namespace {

const std::wstring adminCode = L"{C4A1E6B2-3D5F-4A7E-9B8C-0D1E2F3A4B5C}";
const std::wstring simpleCode = L"{7A2D0370-1652-441C-B472-AC12E324B234}";

std::string u8(const std::wstring& text) {
    return tstrings::toUtf8(text);
}

class AdminSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::removeProduct(adminCode);
        testing_support::removeProduct(simpleCode);
    }
    void TearDown() override { SetUp(); }
};

} // namespace

// ---- uninstall with msiexec's log option and public properties ----

TEST_F(AdminSetupTest, UninstallWritesTheInstallersLogWhereAsked) {
    TempDir logs(L"log s \u00E4");
    const struct {
        std::wstring option;
        std::wstring file;     // given on the command line
        std::wstring written;  // where the log lands
    } cases[] = {
        {L"/l*v", logs / L"verbose.log", logs / L"verbose.log"},
        {L"/log", logs / L"plain.log", logs / L"plain.log"},
        // A relative name is taken in the current folder.
        {L"/L*V", L"relative.log", logs / L"relative.log"},
    };
    const testing_support::CurrentFolder inLogs(logs.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(u8(c.option + L" " + c.file));
        installWithMsiexec(L"admin", adminCode);
        TempDir temp;
        const RunResult r = runSetup(L"setup_admin.exe", L"uninstall " + c.option + L" \"" + c.file + L"\"", temp.path());
        EXPECT_TRUE(exitedWith(r, 0u));
        EXPECT_TRUE(r.boxes.empty());
        EXPECT_FALSE(isInstalled(adminCode));
        // The installer's own log of the removal: it names the actions it ran.
        const std::string log = readFile(c.written);
        EXPECT_NE(std::string::npos, log.find("RemoveFiles")) << log.substr(0, 2000);
        EXPECT_TRUE(listDir(temp.path()).empty());
    }
}

// With "+" the installer keeps the file it is given: Windows' installer appends to it. Wine's
// (its own msiexec /l+ too) keeps the file but writes from its start, over the earlier lines, so
// the earlier log here is longer than a removal's: its end shows under Wine, all of it on Windows.
// Without "+" both start the file afresh.
TEST_F(AdminSetupTest, AnAppendingLogKeepsTheEarlierLog) {
    TempDir logs;
    const std::wstring log = logs / L"removals.log";
    const std::string earlierLine = "=== earlier removal: kept ===\r\n";
    std::string earlier;
    for (int i = 0; i < 40000; ++i) {
        earlier += earlierLine;
    }
    const auto removeWithLog = [&](const std::wstring& option) {
        testing_support::writeFile(log, earlier);
        installWithMsiexec(L"admin", adminCode);
        TempDir temp;
        const RunResult r = runSetup(L"setup_admin.exe", L"uninstall " + option + L" \"" + log + L"\"", temp.path());
        EXPECT_TRUE(exitedWith(r, 0u));
        EXPECT_FALSE(isInstalled(adminCode));
        const std::string text = readFile(log);
        EXPECT_NE(std::string::npos, text.find("RemoveFiles")) << text.substr(0, 2000);
        return text;
    };
    const std::string appended = removeWithLog(L"/l+*v");
    EXPECT_NE(std::string::npos, appended.find(earlierLine + earlierLine)) << appended.substr(0, 2000);
    const std::string fresh = removeWithLog(L"/l*v");
    EXPECT_EQ(std::string::npos, fresh.find(earlierLine)) << fresh.substr(0, 2000);
}

TEST_F(AdminSetupTest, PropertiesReachTheRemovalAndRestartsStaySuppressed) {
    TempDir reports;
    const std::wstring report = reports / L"removal.txt";
    const struct {
        std::wstring args;
        std::string written;
    } cases[] = {
        {L"uninstall REMOVAL_REPORT=\"" + report + L"\" NOTE=\"a \"\"b\"\" c\"", "NOTE=a \"b\" c\nREBOOT=ReallySuppress\n"},
        {L"NOTE=before \"REMOVAL_REPORT=" + report + L"\" /qn uninstall REBOOT=Force",
         "NOTE=before\nREBOOT=ReallySuppress\n"},
        {L"uninstall REMOVAL_REPORT=\"" + report + L"\" NOTE=\"x\"\"y\"", "NOTE=x\"y\nREBOOT=ReallySuppress\n"},
        {L"uninstall REMOVAL_REPORT=" + report + L" NOTE=Gr\u00FC\u00DFe\u6771\u4EAC /norestart",
         "NOTE=Gr\xC3\xBC\xC3\x9F" "e\xE6\x9D\xB1\xE4\xBA\xAC\nREBOOT=ReallySuppress\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(u8(c.args));
        installWithMsiexec(L"admin", adminCode);
        ::DeleteFileW(report.c_str());
        TempDir temp;
        const RunResult r = runSetup(L"setup_admin.exe", c.args, temp.path());
        EXPECT_TRUE(exitedWith(r, 0u));
        EXPECT_TRUE(r.boxes.empty());
        EXPECT_FALSE(isInstalled(adminCode));
        EXPECT_EQ(c.written, readFile(report));
    }
}

TEST_F(AdminSetupTest, TheTraceNamesWhatWasIgnoredAndTheUiLevelFallback) {
    installWithMsiexec(L"simple", simpleCode);
    TempDir temp;
    const RunResult r = runSetup(L"setup_simple.exe",
                                 L"/qn uninstall /x " + simpleCode +
                                     L" REBOOT=Force /norestart bogus REMOVE=Main reboot=force Remove=x =VALUE",
                                 temp.path(), true);
    EXPECT_TRUE(exitedWith(r, 0u));
    EXPECT_FALSE(isInstalled(simpleCode));
    for (const std::string& ignored : std::vector<std::string>{"/x", u8(simpleCode), "REBOOT=Force", "bogus", "REMOVE=Main",
                                                               "reboot=force", "Remove=x", "=VALUE"}) {
        EXPECT_NE("", traceLine(r, "Ignored argument [" + ignored + "]")) << r.console;
    }
    EXPECT_EQ("", traceLine(r, "Ignored argument [/qn]"));
    EXPECT_EQ("", traceLine(r, "Ignored argument [/norestart]"));
    // Wine's installer does not take the elevation-only level: plain "none" it is.
    EXPECT_NE("", traceLine(r, "The installer does not take UI level 514; using 2")) << r.console;
    // The removal's command line holds nothing but the program's own REBOOT.
    EXPECT_NE("", traceLine(r, ", REBOOT=ReallySuppress) ")) << r.console;
}

// /passive and the /qb forms remove at the installer's basic level with its progress only; a
// silent form wins. Wine's installer does not take the elevation-only flag, so the trace shows
// the level asked and the one used.
TEST_F(AdminSetupTest, PassiveAndQbFormsRemoveAtTheBasicLevelWithProgressOnly) {
    const struct {
        std::wstring args;
        std::string level;
    } cases[] = {
        {L"uninstall /passive", "The installer does not take UI level 611; using 99"},
        {L"/qb uninstall", "The installer does not take UI level 579; using 67"},
        {L"uninstall /qb-!", "The installer does not take UI level 611; using 99"},
        {L"uninstall /passive /qn", "The installer does not take UI level 514; using 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(u8(c.args));
        installWithMsiexec(L"simple", simpleCode);
        TempDir temp;
        const RunResult r = runSetup(L"setup_simple.exe", c.args, temp.path(), true);
        EXPECT_TRUE(exitedWith(r, 0u));
        EXPECT_TRUE(r.boxes.empty());
        EXPECT_FALSE(isInstalled(simpleCode));
        EXPECT_NE("", traceLine(r, c.level)) << r.console;
        EXPECT_NE("", traceLine(r, ", REBOOT=ReallySuppress) succeeded")) << r.console;
        EXPECT_TRUE(listDir(temp.path()).empty());
    }
}

TEST_F(AdminSetupTest, ABadLogOptionShowsOneBoxAndRemovesNothing) {
    TempDir logs;
    const std::wstring missingFolderLog = logs / L"no such folder\\x.log";
    const struct {
        std::wstring args;
        std::wstring text;  // the start of the box's text
    } cases[] = {
        {L"uninstall /l*v", L"The log option /l*v needs a file name"},
        {L"/log \"\" uninstall", L"The log option /log needs a file name"},
        {L"uninstall /l*v \"" + missingFolderLog + L"\"",
         L"Cannot open the log file " + missingFolderLog + L". System error [3]"},
        {L"uninstall /l*v \"" + logs.path() + L"\"", L"Cannot open the log file " + logs.path() + L". System error [5]"},
        {L"uninstall /lz x.log", L"The log option /lz has an unknown mode letter 'z'"},
    };
    installWithMsiexec(L"simple", simpleCode);
    for (const auto& c : cases) {
        SCOPED_TRACE(u8(c.args));
        TempDir temp;
        const RunResult r = runSetup(L"setup_simple.exe", c.args, temp.path());
        EXPECT_TRUE(exitedWith(r, 0xFFFFFFFFu));
        ASSERT_EQ(1u, r.boxes.size());
        EXPECT_EQ(L"setup_simple.exe", r.boxes[0].title);
        EXPECT_EQ(0u, r.boxes[0].text.rfind(c.text, 0)) << u8(r.boxes[0].text);
        EXPECT_TRUE(isInstalled(simpleCode));
    }
    EXPECT_FALSE(exists(missingFolderLog));
}

// ---- extract ----

TEST_F(AdminSetupTest, ExtractWritesThePackageByteForByteAndStartsNothing) {
    const std::string package = readFile(testing_support::packagePath(L"simple"));
    ASSERT_FALSE(package.empty());
    TempDir root(L"Ex \u00E4\u00F6 \u6771\u4EAC");
    const struct {
        std::wstring args;
        std::wstring folder;  // where main.msi must land
        std::string before;   // an older main.msi already there, or nothing
    } cases[] = {
        {L"extract \"" + root / L"new dir\\deeper" + L"\"", root / L"new dir\\deeper", ""},
        {L"extract \"" + root.path() + L"\"", root.path(), "an older package"},
        // Without a folder: the current one.
        {L"extract", root / L"current", ""},
        {L"extract \"\"", root / L"current", "an older package"},
    };
    ::CreateDirectoryW((root / L"current").c_str(), nullptr);
    const testing_support::CurrentFolder inCurrent(root / L"current");
    for (const auto& c : cases) {
        SCOPED_TRACE(u8(c.args));
        const std::wstring target = c.folder + L"\\main.msi";
        ::DeleteFileW(target.c_str());
        if (!c.before.empty()) {
            testing_support::writeFile(target, c.before);
        }
        TempDir temp;
        const RunResult r = runSetup(L"setup_simple.exe", c.args, temp.path(), true);
        EXPECT_TRUE(exitedWith(r, 0u));
        EXPECT_TRUE(r.boxes.empty());
        EXPECT_TRUE(readFile(target) == package);
        // Nothing of the staged write is left beside it.
        for (const auto& name : listDir(c.folder)) {
            EXPECT_EQ(std::wstring::npos, name.find(L".tmp")) << u8(name);
        }
        EXPECT_NE("", traceLine(r, "Extracted the package to [" + u8(target) + "]")) << r.console;
        EXPECT_EQ("", traceLine(r, "CreateProcess"));
        EXPECT_EQ("", traceLine(r, "MsiConfigureProductEx"));
        EXPECT_TRUE(listDir(temp.path()).empty());
        EXPECT_FALSE(isInstalled(simpleCode));
    }
}

TEST_F(AdminSetupTest, AFailedExtractionShowsOneBoxAndLeavesNoFile) {
    TempDir root;
    testing_support::writeFile(root / L"a file", "not a folder");
    testing_support::writeFile(root / L"kept\\main.msi", "an older package");
    testing_support::writeFile(root / L"read-only\\main.msi", "a read-only package");
    ASSERT_TRUE(::SetFileAttributesW((root / L"read-only\\main.msi").c_str(), FILE_ATTRIBUTE_READONLY));
    // Two folders are made, then a name too long for any file system stops the extraction.
    const std::wstring tooLong = root / (L"made\\deeper\\" + std::wstring(300, L'n'));
    const struct {
        std::wstring setup;
        std::wstring folder;
        std::wstring text;       // the start of the box's text
        std::wstring untouched;  // a file that must keep its bytes, if any
    } cases[] = {
        {L"setup_simple.exe", root / L"a file", L"CreateDirectory(" + root / L"a file\\" + L") failed. System error [",
         root / L"a file"},
        {L"setup_simple.exe", root / L"a file\\below", L"CreateDirectory(" + root / L"a file\\" + L") failed. System error [",
         root / L"a file"},
        {L"setup_no_package.exe", root / L"kept", L"cannot find resource (name='msi', type='#10')", root / L"kept\\main.msi"},
        {L"setup_no_package.exe", root / L"never made", L"cannot find resource (name='msi', type='#10')", L""},
        // The host's /sys, where nothing new may be made.
        {L"setup_simple.exe", L"Z:\\sys", L"createTempFile(vyk, .tmp, Z:\\sys) failed. System error [5]", L""},
        {L"setup_simple.exe", root / L"read-only",
         L"Cannot replace " + root / L"read-only\\main.msi" + L": the file is read-only", root / L"read-only\\main.msi"},
        {L"setup_simple.exe", tooLong, L"CreateDirectory(" + tooLong + L"\\) failed. System error [", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(u8(c.setup + L" " + c.folder));
        const std::string before = c.untouched.empty() ? "" : readFile(c.untouched);
        TempDir temp;
        const RunResult r = runSetup(c.setup, L"extract \"" + c.folder + L"\"", temp.path());
        EXPECT_TRUE(exitedWith(r, 0xFFFFFFFFu));
        ASSERT_EQ(1u, r.boxes.size());
        EXPECT_EQ(c.setup, r.boxes[0].title);
        EXPECT_EQ(0u, testing_support::technicalPart(r.boxes[0].text).rfind(c.text, 0)) << u8(r.boxes[0].text);
        if (!c.untouched.empty()) {
            EXPECT_EQ(before, readFile(c.untouched));
        }
        EXPECT_FALSE(exists(c.folder + L"\\main.msi") && c.untouched != c.folder + L"\\main.msi");
        EXPECT_TRUE(listDir(temp.path()).empty());
    }
    // The folders made on the way to the long name are gone again.
    EXPECT_EQ((std::vector<std::wstring>{L"a file", L"kept", L"read-only"}), listDir(root.path()));
    EXPECT_EQ(std::vector<std::wstring>{L"main.msi"}, listDir(root / L"kept"));
    EXPECT_EQ(std::vector<std::wstring>{L"main.msi"}, listDir(root / L"read-only"));
    ::SetFileAttributesW((root / L"read-only\\main.msi").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A repair that needs the original package finds it in the extracted file. (Wine's msiexec /fa
// takes only a product code, and with the remembered source gone it fails; the package path is
// given through a reinstallation instead, which is a repair of every feature.)
TEST_F(AdminSetupTest, ARepairFromTheExtractedPackageRestoresAFile) {
    TempDir temp;
    const RunResult install = runSetup(L"setup_simple.exe", L"/qn", temp.path(), true);
    ASSERT_TRUE(exitedWith(install, 0u)) << install.console;
    ASSERT_TRUE(isInstalled(simpleCode));
    TempDir source;
    ASSERT_TRUE(exitedWith(runSetup(L"setup_simple.exe", L"extract \"" + source.path() + L"\"", temp.path()), 0u));

    wchar_t programFiles[MAX_PATH] = {};
    if (!::GetEnvironmentVariableW(L"ProgramFiles(x86)", programFiles, MAX_PATH)) {
        ::GetEnvironmentVariableW(L"ProgramFiles", programFiles, MAX_PATH);
    }
    const std::wstring installed = std::wstring(programFiles) + L"\\Vorlan Sample\\hello.txt";
    ASSERT_TRUE(::DeleteFileW(installed.c_str()));
    const auto repair = testing_support::runProgram(SysInfo::getMsiexecPath(),
                                                    L"/i \"" + source / L"main.msi" + L"\" REINSTALL=ALL REINSTALLMODE=amus /qn");
    EXPECT_TRUE(exitedWith(repair, 0u));
    EXPECT_EQ("Hello from the Vorlan simple package.\n", readFile(installed));
}

// ---- the working folder and the package while msiexec runs ----

namespace {

// What another process of the user could do to the package while msiexec runs.
struct Attempts {
    bool reachedGate = false;
    std::wstring folder;
    testing_support::AccessList folderList;
    bool wrote = true;
    bool renamed = true;
    bool replaced = true;
    bool deleted = true;
    bool folderRenamed = true;
};

// Waits at the package's gate, tries what a user's process might, then opens the gate.
void tryToChangeThePackage(const std::wstring& gate, const std::wstring& tempDir, Attempts& out) {
    for (int i = 0; i < 3000 && !exists(gate + L"\\waiting"); ++i) {
        ::Sleep(20);
    }
    out.reachedGate = exists(gate + L"\\waiting");
    // The installer keeps files of its own in the same temporary folder.
    for (const auto& name : listDir(tempDir)) {
        if (exists(tempDir + L"\\" + name + L"\\main.msi")) {
            out.folder = tempDir + L"\\" + name;
        }
    }
    if (out.reachedGate && !out.folder.empty()) {
        out.folderList = testing_support::accessListOf(out.folder);
        const std::wstring package = out.folder + L"\\main.msi";
        const DWORD everyShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        out.wrote = static_cast<bool>(
            UniqueHandle(::CreateFileW(package.c_str(), GENERIC_WRITE, everyShare, nullptr, OPEN_EXISTING, 0, nullptr)));
        out.renamed = ::MoveFileExW(package.c_str(), (out.folder + L"\\moved.msi").c_str(), 0) != 0;
        const std::wstring swap = tempDir + L"\\swap.msi";
        testing_support::writeFile(swap, "not a package");
        out.replaced = ::MoveFileExW(swap.c_str(), package.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
        ::DeleteFileW(swap.c_str());
        out.deleted = ::DeleteFileW(package.c_str()) != 0;
        // Renamed away, the folder could be replaced by another holding a different package.
        out.folderRenamed = ::MoveFileExW(out.folder.c_str(), (out.folder + L"-moved").c_str(), 0) != 0;
    }
    testing_support::writeFile(gate + L"\\go", "");
}

} // namespace

TEST_F(AdminSetupTest, NobodyChangesThePackageOrEntersTheFolderWhileMsiexecRuns) {
    TempDir temp;
    TempDir gate;
    Attempts attempts;
    std::thread other(tryToChangeThePackage, gate.path(), temp.path(), std::ref(attempts));
    const RunResult r = runSetup(L"setup_admin.exe", L"/qn GATE=\"" + gate.path() + L"\"", temp.path(), true);
    other.join();

    EXPECT_TRUE(exitedWith(r, 0u));
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_TRUE(isInstalled(adminCode));
    ASSERT_TRUE(attempts.reachedGate) << r.console;
    ASSERT_FALSE(attempts.folder.empty());
    // Wine derives the list from the Unix mode: what it shows is that neither Everyone nor Users
    // is let in.
    EXPECT_TRUE(attempts.folderList.present);
    EXPECT_FALSE(attempts.folderList.admits(WinWorldSid));
    EXPECT_FALSE(attempts.folderList.admits(WinBuiltinUsersSid));
    EXPECT_FALSE(attempts.wrote);
    EXPECT_FALSE(attempts.renamed);
    EXPECT_FALSE(attempts.replaced);
    EXPECT_FALSE(attempts.deleted);
    EXPECT_FALSE(attempts.folderRenamed);
    EXPECT_NE("", traceLine(r, "Holding [" + u8(attempts.folder) + "] folder against renaming and deletion")) << r.console;
    EXPECT_NE("", traceLine(r, "Elevated: the working folder admits SYSTEM and Administrators only")) << r.console;
    EXPECT_NE("", traceLine(r, "Holding [" + u8(attempts.folder) + "\\main.msi] against changes")) << r.console;
    EXPECT_TRUE(listDir(temp.path()).empty());
}

// Killed runs leave their folders; the next install removes those older than a day, and only those.
TEST_F(AdminSetupTest, AnInstallSweepsTheFoldersOfKilledRuns) {
    TempDir temp;
    const std::uint64_t days = 72 * testing_support::hourOfFileTime;
    for (const wchar_t* name : {L"-123.tmp", L"124.tmp"}) {
        testing_support::writeFile(temp / name + L"\\main.msi", "left behind");
    }
    testing_support::writeFile(temp / L"125.tmp\\notes.txt", "not ours");
    for (const std::wstring& path : {temp / L"-123.tmp\\main.msi", temp / L"-123.tmp", temp / L"125.tmp\\notes.txt",
                                     temp / L"125.tmp"}) {
        ASSERT_TRUE(testing_support::setAge(path, days));
    }
    const RunResult r = runSetup(L"setup_simple.exe", L"/qn", temp.path(), true);
    EXPECT_TRUE(exitedWith(r, 0u));
    EXPECT_TRUE(isInstalled(simpleCode));
    EXPECT_NE("", traceLine(r, "Removed the leftover working folder [" + u8(temp / L"-123.tmp") + "]")) << r.console;
    EXPECT_EQ((std::vector<std::wstring>{L"124.tmp", L"125.tmp"}), listDir(temp.path()));
    EXPECT_EQ("left behind", readFile(temp / L"124.tmp\\main.msi"));
    EXPECT_EQ("not ours", readFile(temp / L"125.tmp\\notes.txt"));
}

// Run by full-disk-test.sh with VORLAN_SMALL_TMP naming a folder on a file system too small for
// the package.
TEST(DISABLED_FullDiskTest, ExtractingThePackageFailsCleanly) {
    wchar_t small[MAX_PATH] = {};
    ASSERT_NE(0u, ::GetEnvironmentVariableW(L"VORLAN_SMALL_TMP", small, MAX_PATH)) << "run through full-disk-test.sh";
    TempDir temp;
    // Folders made for the package go again when it cannot be written.
    const RunResult r = runSetup(L"setup_simple.exe", L"extract \"" + std::wstring(small) + L"\\made\\deeper\"", temp.path());
    EXPECT_TRUE(exitedWith(r, 0xFFFFFFFFu));
    ASSERT_EQ(1u, r.boxes.size());
    EXPECT_FALSE(r.boxes[0].text.empty());
    EXPECT_TRUE(listDir(small).empty());
}
