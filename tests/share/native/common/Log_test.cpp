/*
 * Tests the logger: StreamLogAppender's two-line format, Logger's level check and the event fields
 * it fills in, KX_LOG skipping its message below the minimum level, nested extra appenders,
 * ScopeTracer, and the module name under racing first calls. defaultLogger is shared by the whole
 * process, so tests that raise its minimum level put it back to TRACE before checking anything.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <sstream>

#include "Executor.h"
#include "Log.h"
#include "TestSupport.h"

namespace {

// A fixed event lets the formatted output be compared byte for byte. The non-ASCII letter in the
// message checks the UTF-8 encoding.
LogEvent knownEvent() {
    LogEvent e;
    e.time = LogTime{2024, 3, 2, 5, 7, 8, 9, 10};
    e.processId = 1200;
    e.threadId = 3400;
    e.moduleName = L"S.exe";
    e.levelName = L"INFO";
    e.fileName = L"F.cpp";
    e.line = 12;
    e.functionName = L"G::h";
    e.message = L"M \u00E4";
    return e;
}

} // namespace

TEST(StreamLogAppenderTest, WritesTheTwoLineFormat) {
    std::ostringstream out;
    StreamLogAppender appender(out);
    appender.append(knownEvent());
    // The third LogTime value does not appear in the output. The letter ä is written as its two
    // UTF-8 bytes.
    EXPECT_EQ("[2024/03/05 07:08:09.010, S.exe (PID: 1200, TID: 3400), F.cpp:12 (G::h)]\n\tINFO: M \xC3\xA4\n", out.str());
}

TEST(LoggerTest, LevelsAndEventFields) {
    Logger& logger = defaultLogger();
    for (auto level : {LogLevel::TRACE, LogLevel::INFO, LogLevel::WARNING, LogLevel::ERROR}) {
        EXPECT_TRUE(logger.isLoggable(level));
    }
    // A level below all named ones is not loggable, while the out-of-range value 7 is named
    // "UNKNOWN" and still logged, as the first captured event shows.
    EXPECT_FALSE(logger.isLoggable(static_cast<LogLevel>(-1)));
    EXPECT_EQ(L"UNKNOWN", logLevelName(static_cast<LogLevel>(7)));

    testing_support::CapturingAppender log;
    logger.log(static_cast<LogLevel>(7), L"C:\\x/y\\z.cpp", 5, L"ns::f", L"hello");
    logger.log(LogLevel::WARNING, L"bare.cpp", 6, L"g", tstrings::TextBuilder() << "n=" << 3);
    ASSERT_EQ(2u, log.events.size());
    const LogEvent& e = log.events[0];
    EXPECT_EQ(L"UNKNOWN", e.levelName);
    // The file name is cut after the last separator of either kind.
    EXPECT_EQ(L"z.cpp", e.fileName);
    EXPECT_EQ(5, e.line);
    EXPECT_EQ(L"ns::f", e.functionName);
    EXPECT_EQ(L"hello", e.message);
    EXPECT_EQ(GetCurrentProcessId(), e.processId);
    EXPECT_EQ(GetCurrentThreadId(), e.threadId);
    EXPECT_EQ(moduleName(), e.moduleName);
    EXPECT_EQ(L"Log_test.exe", std::wstring(e.moduleName));
    EXPECT_GE(e.time.year, 2020);
    EXPECT_EQ(L"bare.cpp", log.events[1].fileName);
    EXPECT_EQ(L"n=3", log.events[1].message);
}

TEST(LoggerTest, LogMacroTestsLoggabilityAndNamesTheSite) {
    testing_support::CapturingAppender log;
    KX_LOG(TRACE, tstrings::TextBuilder() << "traced " << 1);
    Logger& logger = defaultLogger();
    logger.setMinLevel(LogLevel::WARNING);
    int built = 0;
    // The comma expression would raise built only if the message were evaluated. Built stays 0,
    // which shows KX_LOG tests loggability before building its argument.
    KX_LOG(INFO, (++built, tstrings::TextBuilder() << "hidden"));
    logger.setMinLevel(LogLevel::TRACE);
    EXPECT_EQ(0, built);
    ASSERT_EQ(1u, log.events.size());
    EXPECT_EQ(L"traced 1", log.events[0].message);
    EXPECT_EQ(L"Log_test.cpp", log.events[0].fileName);
    EXPECT_EQ(L"LoggerTest_LogMacroTestsLoggabilityAndNamesTheSite_Test::TestBody", log.events[0].functionName);
}

TEST(TeeAndExtraAppenderTest, NestedExtrasRestoreTheOriginal) {
    testing_support::CapturingAppender base;
    struct Counter : LogAppender {
        int n = 0;
        void append(const LogEvent&) override { ++n; }
    } outer, inner;
    {
        // Each WithExtraLogAppender adds its appender beside the current one for its scope and
        // puts the previous appender back on exit. So both counters see "both", only outer sees
        // "outer only", and base sees all three messages.
        WithExtraLogAppender a(&outer);
        {
            WithExtraLogAppender b(&inner);
            defaultLogger().log(LogLevel::INFO, L"f", 1, L"g", L"both");
        }
        defaultLogger().log(LogLevel::INFO, L"f", 1, L"g", L"outer only");
    }
    EXPECT_EQ(&base, defaultLogger().getAppender());
    defaultLogger().log(LogLevel::INFO, L"f", 1, L"g", L"base only");
    EXPECT_EQ(2, outer.n);
    EXPECT_EQ(1, inner.n);
    EXPECT_EQ((std::vector<std::wstring>{L"both", L"outer only", L"base only"}), base.messages());

    // A null side of the tee is skipped, and the other side still gets the event.
    TeeLogAppender halfEmpty(nullptr, &outer);
    halfEmpty.append(LogEvent());
    EXPECT_EQ(3, outer.n);
}

TEST(ScopeTracerTest, EntryAndExitTraces) {
    testing_support::CapturingAppender log;
    {
        ScopeTracer tracer(defaultLogger(), LogLevel::TRACE, L"C:\\src\\app.cpp", 42, L"app::launch", L"app::launch");
    }
    ASSERT_EQ(2u, log.events.size());
    EXPECT_EQ(L"Entering app::launch", log.events[0].message);
    EXPECT_EQ(42, log.events[0].line);
    EXPECT_EQ(L"Exiting app::launch (entered at app.cpp:42)", log.events[1].message);
    EXPECT_EQ(0, log.events[1].line);
    EXPECT_EQ(L"app.cpp", log.events[1].fileName);
    EXPECT_EQ(L"TRACE", log.events[1].levelName);
}

// The level is checked once, at construction. Lowering the minimum level inside the scope does not
// produce an exit trace, so the traces come in pairs or not at all.
TEST(ScopeTracerTest, DecidesOnceAtConstruction) {
    testing_support::CapturingAppender log;
    Logger& logger = defaultLogger();
    logger.setMinLevel(LogLevel::INFO);
    {
        ScopeTracer tracer(logger, LogLevel::TRACE, L"a.cpp", 1, L"f", L"scope");
        logger.setMinLevel(LogLevel::TRACE);
    }
    EXPECT_TRUE(log.events.empty());
}

// The first log calls of a process, made by many threads at once: every thread sees the
// program's name, and so does every later event. Each run is a fresh process: with the fault,
// between one run in six and one in fifteen showed it.
TEST(ModuleNameTest, ThreadsRacingOnTheFirstLogCallAllSeeTheName) {
    const testing_support::TempDir dir;
    const std::wstring report = dir / L"names.txt";
    // Events this process logs meanwhile go to this appender rather than to the logger's usual
    // one.
    const testing_support::CapturingAppender quiet;
    // Each run starts a fresh process, because the race only shows now and then. Every report line
    // but the last comes from a racing call, and the last is written after them.
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE(run);
        ::DeleteFileW(report.c_str());
        ASSERT_EQ(0, Executor(testing_support::fixturePath(L"log_race_probe")).arg(report).execAndWaitForExit());
        const std::vector<std::string> reported = testing_support::lines(testing_support::readFile(report));
        ASSERT_EQ(33u, reported.size());
        for (std::size_t i = 0; i + 1 < reported.size(); ++i) {
            ASSERT_EQ("seen 'log_race_probe.exe'", reported[i]);
        }
        ASSERT_EQ("final 'log_race_probe.exe'", reported.back());
    }
}
