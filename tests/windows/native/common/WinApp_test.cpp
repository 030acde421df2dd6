#include <gtest/gtest.h>

#include <windows.h>


#include "ChildRunner.h"
#include "ErrorHandling.h"
#include "TestSupport.h"
#include "WinApp.h"
#include "WinErrorHandling.h"

using testing_support::exitedWith;
using testing_support::runProgram;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::lines;

namespace {

const wchar_t* const fixtureTitle = L"launch_fixture.exe";

RunResult runFixture(const std::wstring& routine, const wchar_t* debug) {
    RunOptions options;
    if (debug) {
        options.env.push_back({L"VORLAN_DEBUG", debug});
    } else {
        options.unsetEnv.push_back(L"VORLAN_DEBUG");
    }
    return runProgram(testing_support::fixturePath(L"launch_fixture"), routine, options);
}

std::string missingFolderText() {
    const std::wstring path = L"C:\\no such folder\\f\u00E4\u6771.txt";
    return "DeleteFile(" + tstrings::toUtf8(path) + ") failed. System error [3](system error 3 (Path not found))";
}

} // namespace

TEST(LaunchFrameProgramTest, EachOutcomeShowsWhatTheUserMustSee) {
    const struct {
        const wchar_t* routine;
        DWORD exitCode;
        std::string shown;  // empty: no box and nothing on standard error
    } cases[] = {
        {L"ok", 0, ""},
        {L"syserror", 0xFFFFFFFF, missingFolderText()},
        // The runtime's text for the errno the routine left (ENOENT), not the error's own message.
        {L"runtime", 0xFFFFFFFF, "No such file or directory"},
        {L"other", 0xFFFFFFFF, "Unknown error"},
        {L"code-then-error", 1603, "failed after storing a code"},
        // Bytes that cannot be decoded show as U+FFFD instead of emptying the text.
        {L"undecodable", 0xFFFFFFFF, "bad \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD text"},
        // The report goes through the log first; when that fails, nothing reaches the user, but
        // the program still ends with -1 instead of being torn down.
        {L"log-fails", 0xFFFFFFFF, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.routine);
        const RunResult r = runFixture(c.routine, nullptr);
        EXPECT_TRUE(exitedWith(r, c.exitCode));
        if (c.shown.empty()) {
            EXPECT_TRUE(r.boxes.empty());
            EXPECT_EQ("", r.stdErr);
        } else {
            ASSERT_EQ(1u, r.boxes.size());
            EXPECT_EQ(fixtureTitle, r.boxes[0].title);
            EXPECT_EQ(tstrings::fromUtf8(c.shown), r.boxes[0].text);
            EXPECT_EQ(std::vector<std::string>{c.shown}, lines(r.stdErr));
        }
        EXPECT_EQ("", r.console);
    }
}

// A run that asks for no UI, or for progress at most, has nobody to answer a box: the message goes
// to standard error as always, and into the log file that msiexec's log option names.
TEST(LaunchFrameProgramTest, ASilentOrNoModalRunShowsNoBoxAndWritesTheLogItNames) {
    testing_support::TempDir logs(L"logs \u00E4");
    const struct {
        std::wstring args;
        bool box;
    } cases[] = {
        {L"", true},
        {L"/qb", true},
        {L"/qr", true},
        {L"/qf", true},
        {L"NOTE=\" /qn \"", true},
        {L"/q", false},
        {L"/qn", false},
        {L"/QN+", false},
        {L"-qn-", false},
        {L"/quiet", false},
        {L"/passive", false},
        {L"/qb-", false},
        {L"/qb!-", false},
        {L"/qb-!", false},
    };
    const std::string shown = missingFolderText();
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(tstrings::toUtf8(c.args));
        const std::wstring log = logs / (L"run " + std::to_wstring(++run) + L".log");
        const RunResult r = runFixture(L"syserror " + c.args + L" /l*v \"" + log + L"\"", nullptr);
        EXPECT_TRUE(exitedWith(r, 0xFFFFFFFFu));
        EXPECT_EQ(std::vector<std::string>{shown}, lines(r.stdErr));
        EXPECT_TRUE(r.windows.empty());
        if (c.box) {
            ASSERT_EQ(1u, r.boxes.size());
            EXPECT_EQ(tstrings::fromUtf8(shown), r.boxes[0].text);
            EXPECT_FALSE(testing_support::exists(log));
        } else {
            EXPECT_TRUE(r.boxes.empty());
            EXPECT_EQ("\xEF\xBB\xBF" + shown + "\r\n", testing_support::readFile(log));
        }
    }
    // Without a log option the message is on standard error alone.
    const RunResult r = runFixture(L"syserror /qn", nullptr);
    EXPECT_TRUE(exitedWith(r, 0xFFFFFFFFu));
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_EQ(std::vector<std::string>{shown}, lines(r.stdErr));
}

TEST(LaunchFrameProgramTest, OnlyExactlyTrueOpensTheConsoleTrace) {
    for (const wchar_t* value : {static_cast<const wchar_t*>(nullptr), L"", L"TRUE", L"true ", L"1"}) {
        SCOPED_TRACE(value ? value : L"<unset>");
        const RunResult r = runFixture(L"ok", value);
        EXPECT_TRUE(exitedWith(r, 0u));
        EXPECT_EQ("", r.console);
        EXPECT_EQ("", r.stdErr);
        EXPECT_TRUE(r.boxes.empty());
    }
    const RunResult r = runFixture(L"ok", L"true");
    EXPECT_TRUE(exitedWith(r, 0u));
    EXPECT_TRUE(r.boxes.empty());
    // Standard error is on the console now: nothing reaches the redirected one.
    EXPECT_EQ("", r.stdErr);
    const auto trace = lines(r.console);
    ASSERT_EQ(2u, trace.size()) << r.console;
    EXPECT_EQ(0u, trace[0].rfind("[TRACE] app.cpp:", 0)) << trace[0];
    EXPECT_NE(std::string::npos, trace[0].find(": Entering app::launch"));
    EXPECT_EQ(0u, trace[1].rfind("[TRACE] app.cpp:0: Exiting app::launch (entered at app.cpp:", 0)) << trace[1];
}

TEST(LaunchFrameProgramTest, DebugTraceOfAFailureHasTheSiteQualifiedErrorThenTheMessage) {
    const RunResult r = runFixture(L"syserror", L"true");
    EXPECT_TRUE(exitedWith(r, 0xFFFFFFFFu));
    ASSERT_EQ(1u, r.boxes.size());
    EXPECT_EQ(fixtureTitle, r.boxes[0].title);
    EXPECT_EQ(tstrings::fromUtf8(missingFolderText()), r.boxes[0].text);
    EXPECT_EQ("", r.stdErr);
    const auto trace = lines(r.console);
    ASSERT_EQ(4u, trace.size()) << r.console;
    EXPECT_NE(std::string::npos, trace[0].find(": Entering app::launch"));
    EXPECT_EQ(0u, trace[1].rfind("[ERROR] app.cpp:", 0)) << trace[1];
    EXPECT_NE(std::string::npos, trace[1].find(": Exception with message 'launch_fixture.cpp("));
    EXPECT_NE(std::string::npos, trace[1].find(") at `anonymous-namespace'::routine(): " + missingFolderText() + "' caught"))
        << trace[1];
    EXPECT_EQ(missingFolderText(), trace[2]);
    EXPECT_EQ(0u, trace[3].rfind("[TRACE] app.cpp:0: Exiting app::launch", 0)) << trace[3];
}

TEST(ErrorBoxTitleTest, TheProgramsFileNameOrElseTheSystemsOwnTitle) {
    testing_support::CapturingAppender log;
    EXPECT_EQ(L"set up \u00E4.exe", app::internal::errorBoxTitle([] { return std::wstring(L"C:\\a b\\set up \u00E4.exe"); }));
    EXPECT_TRUE(log.events.empty());
    // A path that cannot be had gives no title, and one report of the reason.
    EXPECT_EQ(L"", app::internal::errorBoxTitle([]() -> std::wstring { KX_THROW("_tfullpath(C:\\x) failed"); }));
    ASSERT_EQ(1u, log.events.size());
    EXPECT_EQ(L"ERROR", log.events[0].levelName);
    EXPECT_NE(std::wstring::npos, log.events[0].message.find(L"_tfullpath(C:\\x) failed")) << log.events[0].message;
}
