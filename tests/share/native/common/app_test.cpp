/*
 * Tests app::launch, which runs a routine, returns 1 when it throws and reports the error once to
 * the given last-error appender, or as one line on standard error without one.
 * app::lastErrorMessage holds the shown text only during that report. With VORLAN_DEBUG set to
 * "true", launch also adds a standard-error sink that writes traces and stays after the call. The
 * helper classes capture std::cerr, set and clear the variable, and restore the appender that
 * launch replaces.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <errno.h>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "ErrorHandling.h"
#include "TestSupport.h"
#include "WinErrorHandling.h"
#include "app.h"

namespace {

// Standard error of the launch frame, captured for one test.
class CapturedStdErr {
public:
    // saved's initializer uses text, which works only because text is declared before saved.
    CapturedStdErr() : saved(std::cerr.rdbuf(text.rdbuf())) {}
    ~CapturedStdErr() { std::cerr.rdbuf(saved); }
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(text.str());
        for (std::string line; std::getline(in, line);) {
            result.push_back(line);
        }
        return result;
    }

private:
    std::ostringstream text;
    std::streambuf* saved;
};

// Records the last-error text that each event arrives with.
struct LastErrorRecorder : LogAppender {
    std::vector<std::string> texts;
    std::vector<std::wstring> messages;
    void append(const LogEvent& event) override {
        // Reading lastErrorMessage inside append shows what was set during the report, and
        // "<null>" records a report made without it.
        texts.push_back(app::lastErrorMessage() ? *app::lastErrorMessage() : "<null>");
        messages.push_back(event.message);
    }
};

class DebugVariable {
public:
    // Passing nullptr removes the variable, and the destructor always removes it, so later code
    // sees it unset.
    explicit DebugVariable(const wchar_t* value) { ::SetEnvironmentVariableW(L"VORLAN_DEBUG", value); }
    ~DebugVariable() { ::SetEnvironmentVariableW(L"VORLAN_DEBUG", nullptr); }
};

// Restores the logger's appender that launch replaces for the rest of the process.
class LoggerRestore {
public:
    LoggerRestore() : saved(defaultLogger().getAppender()) {}
    ~LoggerRestore() { defaultLogger().setAppender(saved); }

private:
    LogAppender* saved;
};

int failingLine = 0;

void succeed() {}
void throwSysError() {
    ::SetLastError(ERROR_ACCESS_DENIED);
    // The throw is on the next line, and this value is later compared with the line in the debug
    // trace.
    failingLine = __LINE__ + 1;
    KX_THROW_LAST_ERROR(tstrings::TextBuilder() << "Open(C:\\x \u00E4) failed", ::DeleteFileW);
}
void throwRuntimeError() {
    // errno is set before throwing, because the shown text comes from errno rather than from the
    // exception's message.
    errno = ENOENT;
    throw std::runtime_error("own message");
}
void throwNumber() { throw 42; }
void throwUndecodable() { KX_THROW("bad \xE0\x80\x80 text"); }

} // namespace

TEST(IsDebugEnabledTest, OnlyExactlyTrue) {
    const struct { const wchar_t* value; bool expected; } cases[] = {
        {nullptr, false}, {L"", false}, {L"TRUE", false}, {L"True", false}, {L"true ", false}, {L" true", false},
        {L"1", false}, {L"true", true},
    };
    for (const auto& c : cases) {
        // A new DebugVariable per case, destroyed at the end of the iteration, leaves the variable
        // unset between cases.
        DebugVariable debug(c.value);
        EXPECT_EQ(c.expected, app::isDebugEnabled()) << (c.value ? c.value : L"<unset>");
    }
}

TEST(LaunchTest, ARoutineThatReturnsReportsNothing) {
    LoggerRestore restore;
    CapturedStdErr err;
    LastErrorRecorder recorder;
    EXPECT_EQ(0, app::launch(std::nothrow, succeed, &recorder));
    EXPECT_TRUE(recorder.texts.empty());
    EXPECT_TRUE(err.lines().empty());
    // The message pointer is cleared again once launch returns.
    EXPECT_EQ(nullptr, app::lastErrorMessage());
}

TEST(LaunchTest, EachKindOfErrorReachesTheLastErrorAppenderOnce) {
    const struct { app::LauncherFunc routine; std::string shown; std::wstring logged; } cases[] = {
        {throwSysError, "Open(C:\\x \xC3\xA4) failed. System error [5](system error 5 (Access denied))", L""},
        // The runtime's text for the errno the routine left (ENOENT), not the error's own message.
        {throwRuntimeError, "No such file or directory", L"Exception with message 'own message' caught"},
        {throwNumber, "Unknown error", L"Unknown exception caught"},
    };
    for (const auto& c : cases) {
        LoggerRestore restore;
        CapturedStdErr err;
        LastErrorRecorder recorder;
        EXPECT_EQ(1, app::launch(std::nothrow, c.routine, &recorder));
        ASSERT_EQ(1u, recorder.texts.size());
        EXPECT_EQ(c.shown, recorder.texts[0]);
        if (!c.logged.empty()) {
            EXPECT_EQ(c.logged, recorder.messages[0]);
        }
        EXPECT_EQ(nullptr, app::lastErrorMessage());
        EXPECT_TRUE(err.lines().empty()) << "nothing on standard error without debugging";
    }
}

TEST(LaunchTest, AnErrorTextThatDoesNotDecodeStillShows) {
    LoggerRestore restore;
    CapturedStdErr err;
    LastErrorRecorder recorder;
    EXPECT_EQ(1, app::launch(std::nothrow, throwUndecodable, &recorder));
    ASSERT_EQ(1u, recorder.texts.size());
    // Each byte that does not decode becomes U+FFFD, written in UTF-8 as EF BF BD, and the rest of
    // the text is kept.
    EXPECT_EQ("bad \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD text", recorder.texts[0]);
    EXPECT_NE(std::wstring::npos, recorder.messages[0].find(L"throwUndecodable(): bad \uFFFD\uFFFD\uFFFD text' caught"))
        << recorder.messages[0];
}

TEST(LaunchTest, AFailingReportLeavesNothingEscape) {
    for (const app::LauncherFunc routine : {throwSysError, throwRuntimeError, throwNumber}) {
        LoggerRestore restore;
        CapturedStdErr err;
        testing_support::FailingAppender failing;
        int result = -1;
        EXPECT_NO_THROW(result = app::launch(std::nothrow, routine, &failing));
        EXPECT_EQ(1, result);
        // One call shows the report was tried once. Its failure is swallowed, and the exit code is
        // still 1.
        EXPECT_EQ(1, failing.calls);
        EXPECT_EQ(nullptr, app::lastErrorMessage());
    }
}

TEST(LaunchTest, DebugTraceShowsTheSiteQualifiedErrorAndTheMessageLine) {
    DebugVariable debug(L"true");
    LoggerRestore restore;
    CapturedStdErr err;
    EXPECT_EQ(1, app::launch(std::nothrow, throwSysError, nullptr));
    const auto lines = err.lines();
    // The four lines are the entry trace, the logged exception, the bare message line from the
    // last-error report, and the exit trace.
    ASSERT_EQ(4u, lines.size());
    const std::string entry = lines[0];
    EXPECT_EQ(0u, entry.rfind("[TRACE] app.cpp:", 0)) << entry;
    EXPECT_EQ(": Entering app::launch", entry.substr(entry.find(": ")));
    // Position 16 is the length of "[TRACE] app.cpp:", so this takes the entry line number up to
    // the following ": ".
    const std::string entryLine = entry.substr(16, entry.find(": ") - 16);
    const std::string sysText = std::string("Open(C:\\x \xC3\xA4) failed. System error [5]");
    EXPECT_EQ(0u, lines[1].rfind("[ERROR] app.cpp:", 0)) << lines[1];
    EXPECT_NE(std::string::npos, lines[1].find(": Exception with message 'app_test.cpp(" + std::to_string(failingLine) +
                                               ") at `anonymous-namespace'::throwSysError(): " + sysText))
        << lines[1];
    EXPECT_EQ(0u, lines[2].rfind(sysText, 0)) << lines[2];
    EXPECT_EQ("[TRACE] app.cpp:0: Exiting app::launch (entered at app.cpp:" + entryLine + ")", lines[3]);

    // The sink stays in place after the call, without the last-error appender.
    defaultLogger().log(LogLevel::INFO, L"x\\after.cpp", 3, L"f", L"later");
    const auto after = err.lines();
    ASSERT_EQ(5u, after.size());
    EXPECT_EQ("[INFO] after.cpp:3: later", after[4]);
}

TEST(LaunchTest, SuccessfulDebugRunIsFramedByTheScopeTraces) {
    DebugVariable debug(L"true");
    LoggerRestore restore;
    CapturedStdErr err;
    EXPECT_EQ(0, app::launch(std::nothrow, succeed, nullptr));
    const auto lines = err.lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find(": Entering app::launch"));
    EXPECT_EQ(0u, lines[1].rfind("[TRACE] app.cpp:0: Exiting app::launch (entered at app.cpp:", 0)) << lines[1];
}

TEST(LaunchTest, WithoutALastErrorAppenderTheProcessWideOneWritesOneLine) {
    LoggerRestore restore;
    CapturedStdErr err;
    EXPECT_EQ(1, app::launch(std::nothrow, throwNumber, nullptr));
    // Even without debugging, the error text reaches standard error as exactly one line.
    EXPECT_EQ((std::vector<std::string>{"Unknown error"}), err.lines());
}
