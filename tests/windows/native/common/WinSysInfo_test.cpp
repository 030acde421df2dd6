/*
 * Tests the system-information helpers: command-line splitting and skipping the program name,
 * environment variables, the temp, system and msiexec paths, module paths, process elevation and
 * the UI request. The command-line tests start a real fixture process through argsSeenBy, which
 * names an output file in PRINT_ARGS_OUT and reads back the lines the child writes there. The
 * other tests compare each helper with the Win32 call it wraps, or with an exact error text.
 * Elevation answers come from the process token unless an ElevationSubstitute is alive, and
 * substitutes nest.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include "ErrorHandling.h"
#include "TestSupport.h"
#include "UniqueHandle.h"
#include "WinFileUtils.h"
#include "WinSysInfo.h"

using namespace SysInfo;

namespace {

// Runs the argument-printing fixture with a crafted command line and returns its lines.
std::vector<std::string> argsSeenBy(const std::wstring& commandLine, const std::wstring& outFile) {
    ::SetEnvironmentVariableW(L"PRINT_ARGS_OUT", outFile.c_str());
    // CreateProcessW may write into the command-line buffer, so it gets a writable copy rather
    // than the const argument.
    std::wstring cl = commandLine;
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    const std::wstring exe = testing_support::fixturePath(L"print_args");
    // The executable is named separately, so the first word of the command line is only text the
    // child sees as its program name and need not match the real file.
    EXPECT_TRUE(::CreateProcessW(exe.c_str(), &cl[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    ::WaitForSingleObject(pi.hProcess, 60000);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    // Lines are split on LF alone; text after the last newline is dropped, so the child must end
    // every line, including an empty argument's, with a newline.
    std::vector<std::string> lines;
    std::string all = testing_support::readFile(outFile), line;
    for (char c : all) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return lines;
}

} // namespace

TEST(CommandArgsTest, ARealChildReceivesItsArgumentsSplitByThePlatformRules) {
    testing_support::TempDir dir;
    // The child writes its arguments, then a "--" line, then the whole split including the program
    // name; the "" gives an empty argument and the backslash-quote inside quotes gives a literal
    // quote.
    const auto lines = argsSeenBy(L"prog.exe plain \"with blank\" \"\" \"q\\\"uote\" \u00E4\u6771", dir / L"out.txt");
    const std::vector<std::string> expected = {
        "plain", "with blank", "", "q\"uote", "\xC3\xA4\xE6\x9D\xB1", "--",
        "prog.exe", "plain", "with blank", "", "q\"uote", "\xC3\xA4\xE6\x9D\xB1"};
    EXPECT_EQ(expected, lines);
}

TEST(CommandArgsTest, NoArgumentsGivesAnEmptyList) {
    testing_support::TempDir dir;
    // A quoted program name with a blank and no arguments leaves only the separator and the name.
    const auto lines = argsSeenBy(L"\"C:\\some dir\\prog.exe\"", dir / L"out.txt");
    EXPECT_EQ((std::vector<std::string>{"--", "C:\\some dir\\prog.exe"}), lines);
}

namespace {

// The arguments the platform's splitter finds in a command line, program name left out.
std::vector<std::wstring> platformArgs(const std::wstring& commandLine) {
    int count = 0;
    // LocalMemory takes ownership of the array CommandLineToArgvW allocates, which must be
    // released with LocalFree.
    LocalMemory argv(reinterpret_cast<HLOCAL>(::CommandLineToArgvW(commandLine.c_str(), &count)));
    EXPECT_TRUE(argv);
    const LPWSTR* args = static_cast<const LPWSTR*>(argv.get());
    // Starting at args + 1 drops the program name, so two lines with different names compare equal
    // when their arguments match.
    return std::vector<std::wstring>(args + 1, args + count);
}

} // namespace

TEST(CommandArgsTextTest, SkipsTheProgramNameAsThePlatformSplitsIt) {
    // Each case pairs a raw line with the text expected after its name; for example, " prog.exe x"
    // starts with a blank, so the name is empty and all of "prog.exe x" remains, and an
    // unterminated quoted name swallows the whole line, leaving "".
    const struct { std::wstring commandLine; std::wstring text; } cases[] = {
        {L"prog.exe", L""},
        {L"prog.exe  \t ", L""},
        {L"prog.exe a b", L"a b"},
        {L"prog.exe \t a  \"b c\"  \"\" \t", L"a  \"b c\"  \"\" \t"},
        {L"prog.exe\ta", L"a"},
        {L"prog.exe /qn PROP=\"a b\\\"", L"/qn PROP=\"a b\\\""},
        {L"\"C:\\some dir\\prog.exe\" /qn", L"/qn"},
        // A quoted name ends at its next quote, whatever follows it.
        {L"\"C:\\some dir\\prog.exe\"/qn x", L"/qn x"},
        {L"\"prog\".exe x", L".exe x"},
        {L"\"\" x", L"x"},
        {L"\"C:\\unterminated dir\\prog.exe x", L""},
        // An unquoted name ends at the first blank, a quote in it notwithstanding.
        {L"C:\\a\"b c\\prog.exe\" x", L"c\\prog.exe\" x"},
        {L" prog.exe x", L"prog.exe x"},
        {L"pr\u00F6g.exe \u6771\u4EAC \"\u00C4 \u00F6\"", L"\u6771\u4EAC \"\u00C4 \u00F6\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(tstrings::toUtf8(c.commandLine));
        EXPECT_EQ(c.text, skipProgramName(c.commandLine));
        // Behind any program name the text splits into the same arguments as the whole line.
        EXPECT_EQ(platformArgs(c.commandLine), platformArgs(L"x " + skipProgramName(c.commandLine)));
    }
    // An empty line has no name to skip and yields empty text.
    EXPECT_EQ(L"", skipProgramName(L""));
}

TEST(CommandArgsTextTest, ARealChildGetsTheTextAfterItsNameUnchanged) {
    testing_support::TempDir dir;
    const std::wstring textFile = dir / L"text.txt";
    ::SetEnvironmentVariableW(L"PRINT_ARGS_TEXT_OUT", textFile.c_str());
    // The separators between the name and the arguments are dropped, but everything after them,
    // including the trailing blanks, an empty quoted pair and a tab, must arrive byte for byte as
    // UTF-8.
    const std::wstring args = L"/l*v \"\" PROP=\"a b\\\" \t\u00E4\u6771  ";
    argsSeenBy(L"\"C:\\some dir\\prog.exe\" \t " + args, dir / L"out.txt");
    EXPECT_EQ(tstrings::toUtf8(args), testing_support::readFile(textFile));
    // A run with no arguments must leave the text file empty, overwriting the previous run's text.
    argsSeenBy(L"prog.exe", dir / L"out.txt");
    EXPECT_EQ("", testing_support::readFile(textFile));
    ::SetEnvironmentVariableW(L"PRINT_ARGS_TEXT_OUT", nullptr);
}

TEST(EnvironmentTest, ValuesOfEveryLength) {
    // The empty value counts as set, and both getters return it rather than the default.
    const struct { const wchar_t* value; } cases[] = {{L""}, {L"x"}, {L"123456789"}, {L"1234567890"}, {L"a much longer value with \u00E4"}};
    for (const auto& c : cases) {
        setEnvVariable(L"VORLAN_TEST_VAR", c.value);
        EXPECT_EQ(c.value, getEnvVariable(L"VORLAN_TEST_VAR"));
        EXPECT_EQ(c.value, getEnvVariable(std::nothrow, L"VORLAN_TEST_VAR", L"default"));
        EXPECT_TRUE(isEnvVariableSet(L"VORLAN_TEST_VAR"));
    }
    const std::wstring long300(300, L'v');
    // A 300-character value must come back whole.
    setEnvVariable(L"VORLAN_TEST_VAR", long300);
    EXPECT_EQ(long300, getEnvVariable(L"VORLAN_TEST_VAR"));
}

TEST(EnvironmentTest, UnsetVariable) {
    ::SetEnvironmentVariableW(L"VORLAN_TEST_UNSET", nullptr);
    EXPECT_FALSE(isEnvVariableSet(L"VORLAN_TEST_UNSET"));
    // The nothrow overload returns the given default for an unset variable, while the throwing one
    // reports system error 203.
    EXPECT_EQ(L"default", getEnvVariable(std::nothrow, L"VORLAN_TEST_UNSET", L"default"));
    try {
        getEnvVariable(L"VORLAN_TEST_UNSET");
        FAIL() << "no error";
    } catch (const KxErrorBase& e) {
        // rfind with position 0 only matches at the start, so this checks that the message begins
        // with the expected text.
        EXPECT_EQ(0, std::string(e.baseMessage()).rfind("GetEnvironmentVariable(VORLAN_TEST_UNSET) failed. Variable not set. System error [203]", 0))
            << e.baseMessage();
    }
}

TEST(EnvironmentTest, SetFailsForAnInvalidName) {
    try {
        setEnvVariable(L"", L"x");
        FAIL() << "no error";
    } catch (const KxErrorBase& e) {
        // An empty name is rejected by the system, and the message shows the name and the value.
        EXPECT_EQ(0, std::string(e.baseMessage()).rfind("SetEnvironmentVariable(, x) failed. System error [", 0)) << e.baseMessage();
    }
}

TEST(DirectoriesTest, TempSystemAndMsiexec) {
    wchar_t buffer[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, buffer);
    std::wstring expectedTemp = buffer;
    ASSERT_FALSE(expectedTemp.empty());
    // GetTempPathW ends its path with a separator; getTempDir returns the same path with that last
    // character removed.
    EXPECT_EQ(expectedTemp.substr(0, expectedTemp.size() - 1), getTempDir());
    ::GetSystemDirectoryW(buffer, MAX_PATH + 1);
    EXPECT_EQ(std::wstring(buffer), getSystemDir());
    // The msiexec path is the system directory joined with "\\msiexec.exe", and the file must
    // exist there.
    EXPECT_EQ(std::wstring(buffer) + L"\\msiexec.exe", getMsiexecPath());
    EXPECT_TRUE(FileUtils::pathExists(getMsiexecPath()));
}

TEST(DirectoriesTest, TempDirFollowsTmpWithoutItsTrailingSeparators) {
    testing_support::TempDir dir(L"t\u00E4 \u6771");
    wchar_t saved[MAX_PATH + 1] = {};
    ::GetEnvironmentVariableW(L"TMP", saved, MAX_PATH + 1);
    ::SetEnvironmentVariableW(L"TMP", (dir.path() + L"\\\\").c_str());
    const std::wstring temp = getTempDir();
    ::SetEnvironmentVariableW(L"TMP", saved);
    EXPECT_EQ(dir.path(), temp);
}

TEST(DirectoriesTest, AFailingTempPathIsAnError) {
    wchar_t saved[MAX_PATH + 1] = {};
    ::GetEnvironmentVariableW(L"TMP", saved, MAX_PATH + 1);
    // A TMP longer than the system takes makes GetTempPathW fail.
    ::SetEnvironmentVariableW(L"TMP", (L"C:\\" + std::wstring(MAX_PATH, L't')).c_str());
    const std::string message = testing_support::baseMessageOf([] { getTempDir(); });
    ::SetEnvironmentVariableW(L"TMP", saved);
    // The message carries the error code twice, raw and with its system text.
    EXPECT_EQ("GetTempPath failed. System error [206](system error 206 (File name is too long))", message);
}

TEST(ModuleTest, PathsAndHandle) {
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer, MAX_PATH + 1);
    const std::wstring exe(buffer, n);
    EXPECT_EQ(exe, getProcessModulePath());
    // Both module paths equal the executable's path when the code under test runs inside the test
    // executable itself.
    EXPECT_EQ(exe, getCurrentModulePath());
    EXPECT_EQ(::GetModuleHandleW(nullptr), getCurrentModuleHandle());
}

// Every process under Wine is an administrator's, and the token says so.
TEST(ProcessElevationTest, WinesProcessesAreElevated) {
    EXPECT_TRUE(SysInfo::isProcessElevated());
}

// The substitute answers while it lives, nested ones in turn, and the token again after them.
TEST(ProcessElevationTest, ASubstituteAnswersWhileItLives) {
    {
        // Substitutes nest: the innermost living one answers, and a throwing substitute passes its
        // error through isProcessElevated.
        const SysInfo::internal::ElevationSubstitute ordinary([] { return false; });
        EXPECT_FALSE(SysInfo::isProcessElevated());
        {
            const SysInfo::internal::ElevationSubstitute failing([]() -> bool { KX_THROW("no token"); });
            EXPECT_EQ("no token", testing_support::baseMessageOf([] { SysInfo::isProcessElevated(); }));
        }
        EXPECT_FALSE(SysInfo::isProcessElevated());
    }
    // Once every substitute is gone, the answer comes from the token again.
    EXPECT_TRUE(SysInfo::isProcessElevated());
}

// The test runs on the interactive window station of the X display, with no UI option: a box may
// be shown. The invisible station's answer is proved by the setup runs started there.
TEST(UiRequestOfTheRunTest, TheInteractiveStationAndNoOptionAllowABox) {
    EXPECT_TRUE(isWindowStationVisible());
    // The enums are compared as ints so that a failure prints numbers.
    EXPECT_EQ(static_cast<int>(UiRequest::FULL), static_cast<int>(getUiRequest()));
}
