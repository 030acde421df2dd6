// The setup program run end to end under Wine on real packages, as a user runs it.
#include <gtest/gtest.h>

#include <windows.h>

#include <regex>

#include "ChildRunner.h"
#include "SetupRuns.h"
#include "Guid.h"
#include "MsiUtils.h"
#include "Resources.h"
#include "UniqueHandle.h"
#include "TestSupport.h"
#include "WinSysInfo.h"

using testing_support::exitedWith;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

namespace {

// The product code that setup_simple.exe carries in its product_code resource. The first test
// checks the resource holds exactly this text, and the install, removal and clean-up helpers all
// find the product by it.
const wchar_t* const simpleCode = L"{7A2D0370-1652-441C-B472-AC12E324B234}";

using testing_support::setupPath;
using testing_support::lines;

// GetEnvironmentVariableW returns 0 when ProgramFiles(x86) is not set, so the plain ProgramFiles
// folder is used instead. If neither variable is set, the zeroed buffer gives an empty string.
std::wstring programFilesX86() {
    wchar_t buffer[MAX_PATH] = {};
    if (!::GetEnvironmentVariableW(L"ProgramFiles(x86)", buffer, MAX_PATH)) {
        ::GetEnvironmentVariableW(L"ProgramFiles", buffer, MAX_PATH);
    }
    return buffer;
}

// This is where the simple package puts its file when no INSTALLDIR is given. Tests that pass
// their own folder check that nothing landed here.
std::wstring simpleInstalledFile() {
    return programFilesX86() + L"\\Vorlan Sample\\hello.txt";
}

using testing_support::runSetup;
using testing_support::technicalPart;
using testing_support::traceLine;

bool installed(const wchar_t* productCode) {
    return testing_support::isInstalled(productCode);
}

bool simpleInstalled() {
    return installed(simpleCode);
}

// Removes a product behind the system's back, so that every test starts clean.
void removeProduct(const wchar_t* productCode) {
    testing_support::removeProduct(productCode);
}

void removeSimple() {
    removeProduct(simpleCode);
}

// Puts the simple product in place without the setup program, so the removal tests start from an
// installed product.
void installSimpleWithMsiexec() {
    testing_support::installWithMsiexec(L"simple", simpleCode);
}

const wchar_t* const propertiesCode = L"{3F6B1C8D-92A4-4E57-B0D3-71C5E9A2F864}";
// This is the parent of the key that writtenValue reads. Deleting its tree clears PROP and
// INSTALLDIR together, so one case's values cannot satisfy the next.
const wchar_t* const propertiesKey = L"Software\\Vorlan Tests";

// A value the properties package wrote under HKCU\Software\Vorlan Tests\Properties, or "<none>".
std::wstring writtenValue(const wchar_t* name) {
    wchar_t buffer[1024] = {};
    DWORD size = sizeof(buffer);
    if (::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Vorlan Tests\\Properties", name, RRF_RT_REG_SZ, nullptr, buffer,
                       &size) != ERROR_SUCCESS) {
        return L"<none>";
    }
    return buffer;
}

// A text as the trace's console shows it: a tab moves on to the next column that is a multiple of 8.
std::string asConsoleShows(const std::string& text) {
    // Columns are counted from the start of the whole text, which is a single trace line. For
    // example, "ab\tc" becomes "ab" plus six spaces and then "c" at column 8.
    std::string shown;
    for (const char c : text) {
        if (c == '\t') {
            // The do-while adds at least one space, so a tab that already stands at a multiple of
            // 8 moves a full 8 columns on.
            do {
                shown += ' ';
            } while (shown.size() % 8 != 0);
        } else {
            shown += c;
        }
    }
    return shown;
}

// Removing the simple product before and after each TEST_F keeps one test's install from making
// the next test pass or fail.
class SetupTest : public ::testing::Test {
protected:
    void SetUp() override { removeSimple(); }
    void TearDown() override { removeSimple(); }
};

} // namespace

TEST(SetupProgramTest, CarriesThePackageUnchangedAndItsProductCode) {
    const std::wstring setup = setupPath(L"setup_simple.exe");
    // Loading as a data file maps the resources without running any of the program's code.
    UniqueModule module(::LoadLibraryExW(setup.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module) << "cannot load " << tstrings::toUtf8(setup);
    const auto embedded = Resource(L"msi", RT_RCDATA, module.get()).bytes();
    const std::string package = testing_support::readFile(testing_support::packagePath(L"simple"));
    // If the package were missing, two empty byte strings would compare equal and prove nothing.
    ASSERT_FALSE(package.empty());
    EXPECT_TRUE(std::string(embedded.begin(), embedded.end()) == package);
    const auto code = Resource(L"product_code", RT_RCDATA, module.get()).bytes();
    // The resource bytes are compared as they are, so a terminating zero or a byte order mark
    // stored in the resource would make them differ from the plain UTF-8 code.
    EXPECT_EQ(tstrings::toUtf8(simpleCode), std::string(code.begin(), code.end()));
}

TEST_F(SetupTest, InstallsSilentlyAndLeavesNothingInTheTemporaryFolder) {
    TempDir temp;
    const RunResult r = runSetup(L"setup_simple.exe", L"/qn", temp.path());
    EXPECT_TRUE(exitedWith(r, 0u));
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_TRUE(simpleInstalled());
    EXPECT_EQ("Hello from the Vorlan simple package.\n", testing_support::readFile(simpleInstalledFile()));
    // An empty temporary folder after the run shows that the working folder and its copy of the
    // package were deleted.
    EXPECT_TRUE(testing_support::listDir(temp.path()).empty());
}

TEST_F(SetupTest, AFailingInstallGivesMsiexecsExitCodeWhole) {
    TempDir temp;
    const RunResult r = runSetup(L"setup_failing.exe", L"/qn", temp.path());
    // 1603 is the installer's own fatal-error status. The setup program must end with exactly that
    // number, not a shortened or mapped one.
    EXPECT_TRUE(exitedWith(r, 1603u));
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_TRUE(testing_support::listDir(temp.path()).empty());
}

TEST_F(SetupTest, TheTraceShowsFolderPackageCommandLineAndExitCode) {
    TempDir temp;
    // The final true is set here, as in every test that reads traceLine.
    const RunResult r = runSetup(L"setup_simple.exe", L"/qn", temp.path(), true);
    EXPECT_TRUE(exitedWith(r, 0u));
    const std::string tempUtf8 = tstrings::toUtf8(temp.path());
    const std::string created = traceLine(r, "] directory");
    EXPECT_NE(std::string::npos, created.find("Created [" + tempUtf8 + "\\")) << r.console;
    std::smatch m;
    // The capture is the working folder's name. For "Created [C:\T\-123.tmp\] directory", m[1] is
    // "-123.tmp". The optional minus and the optional backslash before "]" allow both forms.
    ASSERT_TRUE(std::regex_search(created, m, std::regex("Created \\[.*\\\\(-?[0-9]+\\.tmp)\\\\?\\] directory"))) << created;
    // The copy, the command line and the deletion below must all name this same folder.
    const std::string folder = tempUtf8 + "\\" + m[1].str();
    EXPECT_NE("", traceLine(r, "' file to '" + folder + "\\main.msi'")) << r.console;
    const std::string msiexec = tstrings::toUtf8(SysInfo::getMsiexecPath());
    // The msiexec path appears twice: once as the program to start, and once quoted as the command
    // line's first word. Then come /i, the quoted copy of the package, and the user's /qn.
    EXPECT_NE("", traceLine(r, "CreateProcess(" + msiexec + ", \"" + msiexec + "\" /i \"" + folder + "\\main.msi\" /qn) succeeded; PID="))
        << r.console;
    EXPECT_NE("", traceLine(r, "terminated. Exit code=0")) << r.console;
    EXPECT_NE("", traceLine(r, "Deleted [" + folder + "] directory")) << r.console;
    EXPECT_TRUE(testing_support::listDir(temp.path()).empty());
}

TEST_F(SetupTest, ArgumentsReachMsiexecInOrderAndIntact) {
    TempDir temp;
    // The blank in the target's name forces the quoting of INSTALLDIR to survive the trip.
    TempDir target(L"My Dir");
    const std::wstring installDir = target / L"vorlan sample";
    const RunResult r = runSetup(L"setup_simple.exe", L"\"INSTALLDIR=" + installDir + L"\" \"\" /qn", temp.path(), true);
    EXPECT_TRUE(exitedWith(r, 0u));
    EXPECT_TRUE(testing_support::exists(installDir + L"\\hello.txt"));
    EXPECT_FALSE(testing_support::exists(simpleInstalledFile()));
    // The empty pair "" must reach msiexec too, in its place between INSTALLDIR and /qn, not be
    // dropped.
    const std::string expectedTail = "main.msi\" \"INSTALLDIR=" + tstrings::toUtf8(installDir) + "\" \"\" /qn) succeeded";
    EXPECT_NE("", traceLine(r, expectedTail)) << r.console;
}

// What the user types after the program's name reaches msiexec as typed, so every property gets
// the value that "msiexec /i <package>" with the same text gives it.
TEST_F(SetupTest, TypedTextReachesMsiexecUnchanged) {
    const struct {
        std::wstring typed;
        std::wstring passed;       // the text after the package path
        bool install;              // compare the values written with those of msiexec run directly
        std::wstring prop;         // as msiexec reads it
        std::wstring installDir;   // empty: the package's default folder
        bool log;                  // "x.log" is written
    } cases[] = {
        {L"/qn PROP=\"a b\\\"", L"/qn PROP=\"a b\\\"", true, L"a b\\", L"", false},
        {L"/qn PROP=\"C:\\x\\\" INSTALLDIR=\"C:\\a b\"", L"/qn PROP=\"C:\\x\\\" INSTALLDIR=\"C:\\a b\"", true, L"C:\\x\\",
         L"C:\\a b\\", false},
        {L"/qn PROP=\"say \"\"hi\"\" now\"", L"/qn PROP=\"say \"\"hi\"\" now\"", true, L"say hi now", L"", false},
        {L"INSTALLDIR=\"C:\\a b\\\" /l*v x.log PROP=after", L"INSTALLDIR=\"C:\\a b\\\" /l*v x.log PROP=after", true,
         L"after", L"C:\\a b\\", true},
        {L"/l*v \"\" /qn", L"/l*v \"\" /qn", false, L"", L"", false},
        {L"", L"", false, L"", L"", false},
        {L"   /qn   PROP=\"a b\"  ", L"/qn   PROP=\"a b\"  ", true, L"a b", L"", false},
        {L"\t /qn PROP=\"tab\there\"", L"/qn PROP=\"tab\there\"", true, L"tab\there", L"", false},
        {L"/qn PROP=\"Gr\u00FC\u00DFe \u6771\u4EAC\"", L"/qn PROP=\"Gr\u00FC\u00DFe \u6771\u4EAC\"", true,
         L"Gr\u00FC\u00DFe \u6771\u4EAC", L"", false},
    };
    const std::string msiexec = tstrings::toUtf8(SysInfo::getMsiexecPath());
    const std::wstring defaultDir = programFilesX86() + L"\\Vorlan Properties\\";
    // The properties product is removed once before the loop and after every case, so each case
    // installs onto a clean system.
    removeProduct(propertiesCode);
    for (const auto& c : cases) {
        SCOPED_TRACE(tstrings::toUtf8(c.typed));
        TempDir temp;
        ::RegDeleteTreeW(HKEY_CURRENT_USER, propertiesKey);
        ::DeleteFileW(L"x.log");
        const RunResult r = runSetup(L"setup_properties.exe", c.typed, temp.path(), true);
        EXPECT_TRUE(exitedWith(r, 0u));
        // The whole trace line of the start of msiexec, with the working folder's number and the
        // process id taken from it.
        const std::string line = traceLine(r, "CreateProcess(");
        std::smatch m;
        // The working folder's number and the process id differ on every run. They are taken from
        // the line and put back into the expected text, so everything else is compared exactly.
        if (!std::regex_search(line, m, std::regex("\\\\(-?[0-9]+)\\.tmp\\\\main\\.msi.* succeeded; PID=([0-9]+)$"))) {
            ADD_FAILURE() << "no start of msiexec traced: " << r.console;
        } else {
            // With nothing typed, nothing follows the quoted package path, not even a blank. The
            // expected line then ends in main.msi") succeeded.
            const std::string passed = c.passed.empty() ? "" : " " + tstrings::toUtf8(c.passed);
            // The prefix before "CreateProcess(" comes from the real line. The whole expected text
            // passes through asConsoleShows because the tab case's tab appears as spaces in the
            // captured console.
            EXPECT_EQ(asConsoleShows(line.substr(0, line.find("CreateProcess(")) + "CreateProcess(" + msiexec + ", \"" +
                                     msiexec + "\" /i \"" + tstrings::toUtf8(temp.path()) + "\\" + m[1].str() +
                                     ".tmp\\main.msi\"" + passed + ") succeeded; PID=" + m[2].str()),
                      line);
        }
        // The cases with an empty log name and with no text at all check only the command line; no
        // values are read for them.
        if (c.install) {
            // An empty installDir stands for the package's default folder, written with its
            // trailing backslash.
            const std::wstring installDir = c.installDir.empty() ? defaultDir : c.installDir;
            const std::wstring prop = writtenValue(L"PROP");
            EXPECT_EQ(c.prop, prop);
            EXPECT_EQ(installDir, writtenValue(L"INSTALLDIR"));
            EXPECT_EQ(c.log, testing_support::exists(L"x.log"));
            // The same text is now given to msiexec directly on the package. The values must match
            // those the setup run wrote, not only the table's, so both programs agree even where
            // the table could be wrong.
            removeProduct(propertiesCode);

            ::RegDeleteTreeW(HKEY_CURRENT_USER, propertiesKey);
            ::DeleteFileW(L"x.log");
            const RunResult direct = testing_support::runProgram(
                SysInfo::getMsiexecPath(), L"/i \"" + testing_support::packagePath(L"properties") + L"\" " + c.typed);
            EXPECT_TRUE(exitedWith(direct, 0u));
            EXPECT_EQ(prop, writtenValue(L"PROP"));
            EXPECT_EQ(installDir, writtenValue(L"INSTALLDIR"));
            EXPECT_EQ(c.log, testing_support::exists(L"x.log"));
            ::DeleteFileW(L"x.log");
        }
        // This removal is also reached when nothing was compared, so a case that did install
        // leaves nothing behind.
        removeProduct(propertiesCode);
    }
    ::RegDeleteTreeW(HKEY_CURRENT_USER, propertiesKey);
}

TEST_F(SetupTest, LookalikesOfUninstallArePassedOnAndDoNotRemove) {
    // Each word differs from "uninstall" by case, a leading sign or a trailing letter. That the
    // capitalised form must pass on shows the word is matched exactly.
    for (const wchar_t* arg : {L"Uninstall", L"/uninstall", L"-uninstall", L"uninstallx"}) {
        SCOPED_TRACE(arg);
        TempDir temp;
        const RunResult r = runSetup(L"setup_simple.exe", std::wstring(L"/qn ") + arg, temp.path(), true);
        EXPECT_NE("", traceLine(r, "main.msi\" /qn " + tstrings::toUtf8(arg) + ") succeeded")) << r.console;
        EXPECT_FALSE(r.timedOut);
        // How msiexec treats the unknown word is its own business. The test requires only that the
        // run ended without a timeout and that the trace's exit code matches the program's.
        EXPECT_NE("", traceLine(r, "terminated. Exit code=" + std::to_string(r.exitCode))) << r.console;
        EXPECT_EQ("", traceLine(r, "MsiConfigureProductEx"));
        EXPECT_TRUE(testing_support::listDir(temp.path()).empty());
        // The product is removed in case msiexec installed it despite the extra word.
        removeSimple();
    }
}

// A backslash before a quote escapes nothing for msiexec, and so for the choice of the flow: a
// trailing backslash in a folder value, the everyday form, neither hides uninstall nor lets
// what follows it read as the word.
TEST_F(SetupTest, ATrailingBackslashInAValueChoosesTheFlowMsiexecWouldSee) {
    installSimpleWithMsiexec();
    TempDir temp;
    const RunResult removal = runSetup(L"setup_simple.exe", L"FOO=\"C:\\Data\\\" uninstall /qn", temp.path(), true);
    EXPECT_TRUE(exitedWith(removal, 0u));
    EXPECT_TRUE(removal.boxes.empty());
    EXPECT_FALSE(simpleInstalled());
    EXPECT_NE("", traceLine(removal, "MsiConfigureProductEx(")) << removal.console;
    EXPECT_EQ("", traceLine(removal, "CreateProcess"));
    EXPECT_TRUE(testing_support::listDir(temp.path()).empty());

    TempDir target(L"My App");
    // Here the word uninstall lies inside a quoted value after a trailing backslash. It must stay
    // part of COMMENT, so this run installs into the target folder.
    const std::wstring typed = L"/qn INSTALLDIR=\"" + target.path() + L"\\\" COMMENT=\"do not uninstall\"";
    const RunResult install = runSetup(L"setup_simple.exe", typed, temp.path(), true);
    EXPECT_TRUE(exitedWith(install, 0u));
    EXPECT_TRUE(install.boxes.empty());
    EXPECT_TRUE(simpleInstalled());
    EXPECT_EQ("Hello from the Vorlan simple package.\n", testing_support::readFile(target / L"hello.txt"));
    EXPECT_FALSE(testing_support::exists(simpleInstalledFile()));
    // The text still reaches msiexec as typed, and nothing was removed.
    EXPECT_NE("", traceLine(install, "main.msi\" " + tstrings::toUtf8(typed) + ") succeeded")) << install.console;
    EXPECT_EQ("", traceLine(install, "MsiConfigureProductEx"));
    EXPECT_TRUE(testing_support::listDir(temp.path()).empty());
    removeSimple();
}

TEST_F(SetupTest, ATemporaryFolderWithBlankAccentsAndCjkWorks) {
    // The blank, the accented letters and the CJK characters must survive both the creation and
    // the deletion of the working folder.
    TempDir temp(L"T\u00E9mp \u00C4\u00F6 \u6771\u4EAC");
    const RunResult r = runSetup(L"setup_simple.exe", L"/qn", temp.path());
    EXPECT_TRUE(exitedWith(r, 0u));
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_TRUE(simpleInstalled());
    EXPECT_TRUE(testing_support::listDir(temp.path()).empty());
}

TEST_F(SetupTest, ATemporaryFolderInDeviceFormWorks) {
    TempDir temp(L"T\u00E9mp \u6771\u4EAC");
    const RunResult r = runSetup(L"setup_simple.exe", L"/qn", L"\\\\?\\" + temp.path());
    EXPECT_TRUE(exitedWith(r, 0u));
    EXPECT_TRUE(r.boxes.empty()) << (r.boxes.empty() ? "" : tstrings::toUtf8(r.boxes[0].text));
    EXPECT_TRUE(simpleInstalled());
    EXPECT_TRUE(testing_support::listDir(temp.path()).empty());
}

TEST_F(SetupTest, AProgramWithoutItsPackageShowsOneBoxAndStartsNothing) {
    TempDir temp;
    // /qb: a run with the installer's boxes shows the program's box too; a silent one shows none.
    const RunResult r = runSetup(L"setup_no_package.exe", L"/qb", temp.path(), true);
    // 0xFFFFFFFF is the setup program's own failure code. It stays apart from installer statuses
    // such as 1603 and 1605 that are passed through.
    EXPECT_TRUE(exitedWith(r, 0xFFFFFFFFu));
    ASSERT_EQ(1u, r.boxes.size());
    EXPECT_EQ(L"setup_no_package.exe", r.boxes[0].title);
    // rfind with position 0 tests for a prefix: the box must start with this text but may say more
    // after it.
    EXPECT_EQ(0u, technicalPart(r.boxes[0].text).rfind(L"cannot find resource (name='msi', type='#10')", 0)) << r.boxes[0].text;
    // The trace was captured (its error line is there), so a missing CreateProcess line means something.
    ASSERT_NE("", traceLine(r, "cannot find resource (name='msi', type='#10')")) << r.console;
    EXPECT_EQ("", traceLine(r, "CreateProcess"));
    EXPECT_TRUE(testing_support::listDir(temp.path()).empty());
}

TEST_F(SetupTest, AnUnwritableTemporaryFolderEndsWithAClearMessage) {
    TempDir temp;
    const struct { std::wstring folder; std::wstring reason; } cases[] = {
        {temp / L"no such folder", L"System error [3](system error 3 (Path not found))"},
        // The host's /sys, where nothing new may be made.
        {L"Z:\\sys", L"System error [5](system error 5 (Access denied))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tstrings::toUtf8(c.folder));
        const RunResult r = runSetup(L"setup_simple.exe", L"/qb", c.folder);
        EXPECT_TRUE(exitedWith(r, 0xFFFFFFFFu));
        ASSERT_EQ(1u, r.boxes.size());
        EXPECT_EQ(L"createTempFile(, .tmp, " + c.folder + L") failed. " + c.reason, technicalPart(r.boxes[0].text));
        // The first case's folder lies inside temp. An empty temp shows that the failed run made
        // neither the missing folder nor anything else there.
        EXPECT_TRUE(testing_support::listDir(temp.path()).empty());
        EXPECT_FALSE(simpleInstalled());
    }
}

TEST_F(SetupTest, AFailingTemporaryPathEndsWithAClearMessage) {
    // GetTempPathW fails for a TMP longer than it takes; the package must not go elsewhere.
    const RunResult r = runSetup(L"setup_simple.exe", L"/qb", L"C:\\" + std::wstring(MAX_PATH, L't'), true);
    EXPECT_TRUE(exitedWith(r, 0xFFFFFFFFu));
    ASSERT_EQ(1u, r.boxes.size());
    EXPECT_EQ(L"GetTempPath failed. System error [206](system error 206 (File name is too long))",
              technicalPart(r.boxes[0].text));
    ASSERT_NE("", traceLine(r, "GetTempPath failed")) << r.console;
    // No trace line mentions main.msi, so the package was not written to some fallback folder.
    EXPECT_EQ("", traceLine(r, "main.msi"));
    EXPECT_FALSE(simpleInstalled());
}

TEST_F(SetupTest, UninstallRemovesTheInstalledProduct) {
    installSimpleWithMsiexec();
    TempDir temp;
    // Without /qn or /qb, the removal must still show no box and end with 0.
    const RunResult r = runSetup(L"setup_simple.exe", L"uninstall", temp.path());
    EXPECT_TRUE(exitedWith(r, 0u));
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_FALSE(simpleInstalled());
    EXPECT_FALSE(testing_support::exists(simpleInstalledFile()));
    EXPECT_TRUE(testing_support::listDir(temp.path()).empty());
}

// The log option and public properties of a removal are tested with the administrator's cases.
TEST_F(SetupTest, UninstallIgnoresOtherOptionsWherEverTheyStand) {
    // The word comes after an option, before install options that must not take effect, and after
    // a quoted value. Each time only the removal happens.
    for (const wchar_t* args : {L"/qn uninstall", L"uninstall /i x.msi /promptrestart", L"-x \"a b\" uninstall /qb"}) {
        SCOPED_TRACE(args);
        installSimpleWithMsiexec();
        TempDir temp;
        const RunResult r = runSetup(L"setup_simple.exe", args, temp.path());
        EXPECT_TRUE(exitedWith(r, 0u));
        EXPECT_TRUE(r.boxes.empty());
        EXPECT_FALSE(simpleInstalled());
        EXPECT_TRUE(testing_support::listDir(temp.path()).empty());
    }
}

TEST_F(SetupTest, UninstallOfAProductNotInstalledGivesTheInstallersStatus) {
    TempDir temp;
    // Asking to remove a product that is not there ends with the installer's 1605 and shows no
    // box. The second run repeats this with the trace to see the call that failed.
    const RunResult plain = runSetup(L"setup_simple.exe", L"uninstall", temp.path());
    EXPECT_TRUE(exitedWith(plain, 1605u));
    EXPECT_TRUE(plain.boxes.empty());

    const RunResult traced = runSetup(L"setup_simple.exe", L"uninstall", temp.path(), true);
    EXPECT_TRUE(exitedWith(traced, 1605u));
    EXPECT_TRUE(traced.boxes.empty());
    const std::string error = traceLine(traced, "[ERROR]");
    // The call's text, arguments and status included, is fixed, so the error line is checked whole
    // from the colon on.
    EXPECT_NE(std::string::npos, error.find(": MsiConfigureProductEx(" + tstrings::toUtf8(simpleCode) +
                                            ", 65535, 2, REBOOT=ReallySuppress) failed [1605]"))
        << traced.console;
}

TEST_F(SetupTest, ABareProductCodeWorksLikeTheBracedForm) {
    installSimpleWithMsiexec();
    TempDir temp;
    // setup_bare_code.exe carries the same product's code in its bare form. The removal must still
    // find and remove the product.
    const RunResult r = runSetup(L"setup_bare_code.exe", L"uninstall", temp.path());
    EXPECT_TRUE(exitedWith(r, 0u));
    EXPECT_FALSE(simpleInstalled());
}

TEST_F(SetupTest, ABadOrMissingProductCodeShowsOneBoxAndCallsNoInstaller) {
    installSimpleWithMsiexec();
    const struct { const wchar_t* setup; std::wstring text; } cases[] = {
        {L"setup_bad_code.exe", L"IIDFromString({7A2D0370-1652-441C-B472-AC12E324B23}) failed"},
        {L"setup_no_product_code.exe", L"cannot find resource (name='product_code', type='#10')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setup);
        TempDir temp;
        const RunResult r = runSetup(c.setup, L"uninstall", temp.path(), true);
        EXPECT_TRUE(exitedWith(r, 0xFFFFFFFFu));
        ASSERT_EQ(1u, r.boxes.size());
        EXPECT_EQ(c.setup, r.boxes[0].title);
        EXPECT_EQ(0u, technicalPart(r.boxes[0].text).rfind(c.text, 0)) << r.boxes[0].text;
        // The trace was captured (its error line is there), so a missing installer call means something.
        ASSERT_NE("", traceLine(r, tstrings::toUtf8(c.text))) << r.console;
        EXPECT_EQ("", traceLine(r, "MsiConfigureProductEx"));
        // The product installed at the start must still be there after either failure.
        EXPECT_TRUE(simpleInstalled());
    }
}

// Run by full-disk-test.sh with VORLAN_SMALL_TMP naming a folder on a file system too small for
// the package.
TEST(DISABLED_FullDiskTest, WritingThePackageFailsCleanly) {
    wchar_t small[MAX_PATH] = {};
    // Without the variable, the test stops here rather than writing a large package into a normal
    // folder.
    ASSERT_NE(0u, ::GetEnvironmentVariableW(L"VORLAN_SMALL_TMP", small, MAX_PATH)) << "run through full-disk-test.sh";
    const RunResult r = runSetup(L"setup_simple.exe", L"/qb", small);
    EXPECT_TRUE(exitedWith(r, 0xFFFFFFFFu));
    ASSERT_EQ(1u, r.boxes.size());
    EXPECT_FALSE(r.boxes[0].text.empty());
    // The small folder must be empty afterwards, with no part-written package or working folder
    // left behind.
    EXPECT_TRUE(testing_support::listDir(small).empty());
    EXPECT_FALSE(simpleInstalled());
}
