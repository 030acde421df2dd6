/*
 * Tests runProgram and exitedWith by starting the runner_probe fixture with an argument tail that,
 * as the expectations show, it works through as a series of commands: show a box, write to
 * standard error or to a console, print a variable or its own command line, sleep, exit with a
 * code. Each test checks that one part of RunResult comes back by itself: boxes, standard error,
 * console text, exit code, timeout flag. The last test shows that a killed child and one that
 * exited on its own stay apart, in both the exit code and the failure message of exitedWith.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "ChildRunner.h"
#include "TestSupport.h"

using testing_support::exitedWith;
using testing_support::runProgram;
using testing_support::RunOptions;
using testing_support::RunResult;

namespace {

std::wstring probe() {
    return testing_support::fixturePath(L"runner_probe");
}

} // namespace

TEST(ChildRunnerTest, BoxesStandardErrorConsoleAndExitCodeComeBackApart) {
    // Quoted words let a title or text hold blanks, and the non-ASCII characters on every channel
    // check the conversion of each to UTF-8.
    const RunResult r = runProgram(probe(),
                                   L"box T1 first box \"T2 \u00E4\" \"second \u6771\" stderr \"err \u00E4\" "
                                   L"console \"con \u00E4\u6771 x\" wconsole \"wide \u00E4\u6771\" console two exit 0xC0000005");
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(0xC0000005u, r.exitCode);
    ASSERT_EQ(2u, r.boxes.size());
    EXPECT_EQ(L"T1", r.boxes[0].title);
    EXPECT_EQ(L"first", r.boxes[0].text);
    EXPECT_EQ(L"T2 \u00E4", r.boxes[1].title);
    EXPECT_EQ(L"second \u6771", r.boxes[1].text);
    // Standard error keeps the probe's bytes as written, "\r\n" included, while console lines come
    // back ended by a bare "\n".
    EXPECT_EQ("err \xC3\xA4\r\n", r.stdErr);
    // The narrow and wide console writes both arrive as UTF-8, one line each in the order written.
    EXPECT_EQ("con \xC3\xA4\xE6\x9D\xB1 x\nwide \xC3\xA4\xE6\x9D\xB1\ntwo\n", r.console);
}

TEST(ChildRunnerTest, EachRunStartsWithAnEmptyConsole) {
    const RunResult first = runProgram(probe(), L"console written");
    // The second run writes only to standard error, so an empty console here shows that nothing of
    // the first run's screen buffer carried over.
    EXPECT_EQ("written\n", first.console);
    const RunResult second = runProgram(probe(), L"stderr quiet");
    EXPECT_EQ("", second.console);
    EXPECT_EQ("quiet\r\n", second.stdErr);
    EXPECT_TRUE(second.boxes.empty());
    EXPECT_EQ(0u, second.exitCode);
}

TEST(ChildRunnerTest, CommandLineIsTheQuotedExeAndTheTailVerbatim) {
    // Two blanks, an embedded quote and a trailing backslash-quote would change under any
    // requoting, and the probe echoes its whole command line, so the comparison proves the tail
    // went through untouched.
    const std::wstring tail = L"cmdline  \"a  b\" c\\\"";
    const RunResult r = runProgram(probe(), tail);
    EXPECT_EQ(tstrings::toUtf8(L"\"" + probe() + L"\" " + tail) + "\r\n", r.stdErr);
}

TEST(ChildRunnerTest, EnvironmentOfTheChild) {
    testing_support::TempDir temp(L"runner temp \u00E4");
    ::SetEnvironmentVariableW(L"VORLAN_RUNNER_GONE", L"here");
    ::SetEnvironmentVariableW(L"VORLAN_RUNNER_KEPT", L"kept");
    RunOptions options;
    options.tempDir = temp.path();
    // The names given in lower case still replace and remove the variables set in upper case,
    // because Windows matches environment names without regard to case.
    options.env = {{L"VORLAN_RUNNER_SET", L"v \u6771"}, {L"vorlan_runner_kept", L"replaced"}};
    options.unsetEnv = {L"vorlan_runner_gone"};
    const RunResult r = runProgram(
        probe(), L"env VORLAN_RUNNER_SET env VORLAN_RUNNER_GONE env VORLAN_RUNNER_KEPT env TMP env TEMP", options);
    ::SetEnvironmentVariableW(L"VORLAN_RUNNER_GONE", nullptr);
    ::SetEnvironmentVariableW(L"VORLAN_RUNNER_KEPT", nullptr);
    const std::wstring expected = L"VORLAN_RUNNER_SET=v \u6771\r\nVORLAN_RUNNER_GONE unset\r\nVORLAN_RUNNER_KEPT=replaced\r\n"
                                  L"TMP=" + temp.path() + L"\r\nTEMP=" + temp.path() + L"\r\n";
    EXPECT_EQ(tstrings::toUtf8(expected), r.stdErr);
    // The runner's own environment is left as it was.
    wchar_t buffer[8] = {};
    // A return of 0 means the variable is absent here, so setting it for the child did not touch
    // the runner's own environment.
    EXPECT_EQ(0u, ::GetEnvironmentVariableW(L"VORLAN_RUNNER_SET", buffer, 8));
}

TEST(ChildRunnerTest, ChildIsKilledAfterTheTimeout) {
    RunOptions options;
    // Long enough for the probe to start and write under a loaded machine, far below its sleep.
    options.timeoutMs = 5000;
    const ULONGLONG start = ::GetTickCount64();
    const RunResult r = runProgram(probe(), L"stderr before sleep 60000", options);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(testing_support::timeoutExitCode, r.exitCode);
    // Staying far under the 60000 ms sleep shows the child was killed near its limit instead of
    // being waited out.
    EXPECT_LT(::GetTickCount64() - start, 30000u);
    // Output written before the kill still reaches the result.
    EXPECT_EQ("before\r\n", r.stdErr);
}

TEST(ChildRunnerTest, AProgramThatHangsAfterItsErrorBoxIsNotTakenForAFailureExit) {
    // The setup program's own failure: one box, then the exit code -1.
    const RunResult failed = runProgram(probe(), L"box setup.exe broken exit 0xFFFFFFFF");
    EXPECT_EQ(1u, failed.boxes.size());
    EXPECT_TRUE(exitedWith(failed, 0xFFFFFFFF));
    // The same box, then a hang until the runner kills it. The limit leaves a loaded machine time
    // to show the box first.
    RunOptions options;
    options.timeoutMs = 10000;
    const RunResult hung = runProgram(probe(), L"box setup.exe broken sleep 60000", options);
    EXPECT_EQ(1u, hung.boxes.size());
    EXPECT_TRUE(hung.timedOut);
    EXPECT_EQ(testing_support::timeoutExitCode, hung.exitCode);
    EXPECT_NE(failed.exitCode, hung.exitCode);
    // exitedWith fails for a killed child even when asked for timeoutExitCode itself, so only an
    // exit of the child's own can pass.
    EXPECT_FALSE(exitedWith(hung, testing_support::timeoutExitCode));
    // What a failing check says tells the two apart.
    EXPECT_STREQ("the child was killed at its time limit, with no exit code of its own",
                 exitedWith(hung, 0xFFFFFFFF).message());
    // The code in the message is printed in lower-case hexadecimal.
    EXPECT_STREQ("the child exited with 0xffffffff, not 0", exitedWith(failed, 0).message());
}
