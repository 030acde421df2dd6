// Runs that nobody watches, end to end under Wine: a failure shows no window, the program ends
// with 4294967295 at once, and the reason goes to standard error and to msiexec's log file when
// the arguments name one.
#include <gtest/gtest.h>

#include <windows.h>

#include "SetupRuns.h"
#include "TestSupport.h"

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::exitedWith;
using testing_support::lines;
using testing_support::runSetup;

namespace {

struct Failure {
    const char* name;
    std::wstring setup;
    std::wstring args;     // the flow's own arguments, before the UI and log options
    std::wstring tempDir;  // TMP and TEMP of the run; empty: a fresh folder
};

// The failures a run meets before any installer runs, one per flow and kind.
std::vector<Failure> failures(const TempDir& root) {
    testing_support::writeFile(root / L"a file", "not a folder");
    return {
        {"install without its package", L"setup_no_package.exe", L"", L""},
        {"uninstall with a damaged product code", L"setup_bad_code.exe", L"uninstall", L""},
        {"uninstall without a product code", L"setup_no_product_code.exe", L"uninstall", L""},
        {"extract into a file", L"setup_simple.exe", L"extract \"" + root / L"a file" + L"\"", L""},
        // The host's /sys, where nothing new may be made.
        {"install with a TMP nobody may write in", L"setup_simple.exe", L"", L"Z:\\sys"},
    };
}

RunResult runFailure(const Failure& failure, const std::wstring& options, bool invisibleWindowStation = false) {
    TempDir temp;
    RunOptions run;
    run.tempDir = failure.tempDir.empty() ? temp.path() : failure.tempDir;
    run.unsetEnv.push_back(L"VORLAN_DEBUG");
    run.invisibleWindowStation = invisibleWindowStation;
    // A box that nobody can close holds the program until it is killed.
    run.timeoutMs = 30000;
    return testing_support::runProgram(testing_support::setupPath(failure.setup), failure.args + L" " + options, run);
}

std::wstring logOption(const std::wstring& file) {
    return L"/l*v \"" + file + L"\"";
}

// A text as a new log file holds it: UTF-8 with its mark, CR LF line ends.
std::string asNewLog(const std::wstring& text) {
    std::string log = "\xEF\xBB\xBF";
    for (const auto& line : lines(tstrings::toUtf8(text))) {
        log += line + "\r\n";
    }
    return log;
}

} // namespace

TEST(SilentRunTest, ASilentOrNoModalFormShowsNoWindowAndTheLogHoldsTheMessage) {
    TempDir root;
    TempDir logs(L"logs \u00E4");
    const std::vector<std::wstring> allSilent = {L"/q", L"/qn", L"/QN+", L"/qn-", L"/quiet",
                                                 L"/passive", L"-qb-", L"/qb!-", L"/qb-!"};
    const std::vector<std::wstring> allShown = {L"", L"/qb", L"/qr", L"/qf", L"NOTE=\" /qn \""};
    int run = 0;
    bool first = true;
    for (const auto& failure : failures(root)) {
        SCOPED_TRACE(failure.name);
        // Every form for the first failure; one of each kind and the quoted value for the others.
        const std::vector<std::wstring> silent = first ? allSilent : std::vector<std::wstring>{L"/qn", L"/passive"};
        const std::vector<std::wstring> shown = first ? allShown : std::vector<std::wstring>{L"", L"NOTE=\" /qn \""};
        first = false;

        std::wstring message;
        for (const auto& form : shown) {
            SCOPED_TRACE(tstrings::toUtf8(form));
            const std::wstring log = logs / (L"run " + std::to_wstring(++run) + L".log");
            const RunResult r = runFailure(failure, form + L" " + logOption(log));
            EXPECT_TRUE(exitedWith(r, 0xFFFFFFFFu));
            ASSERT_EQ(1u, r.boxes.size());
            EXPECT_EQ(failure.setup, r.boxes[0].title);
            message = r.boxes[0].text;
            EXPECT_NE(L"", message);
            EXPECT_EQ(lines(tstrings::toUtf8(message)), lines(r.stdErr));
            EXPECT_FALSE(testing_support::exists(log));
        }
        for (const auto& form : silent) {
            SCOPED_TRACE(tstrings::toUtf8(form));
            const std::wstring log = logs / (L"run " + std::to_wstring(++run) + L".log");
            const RunResult r = runFailure(failure, form + L" " + logOption(log));
            EXPECT_TRUE(exitedWith(r, 0xFFFFFFFFu));
            EXPECT_TRUE(r.boxes.empty());
            EXPECT_TRUE(r.windows.empty());
            EXPECT_EQ(lines(tstrings::toUtf8(message)), lines(r.stdErr));
            EXPECT_EQ(asNewLog(message), testing_support::readFile(log));
        }
    }
}

TEST(SilentRunTest, AnExistingLogKeepsItsLinesAndItsEncoding) {
    TempDir root;
    const Failure failure = failures(root)[0];
    const std::wstring log = root / L"setup.log";
    const std::string before("\xFF\xFE" "e\0a\0r\0l\0i\0e\0r\0\r\0\n\0", 20);
    testing_support::writeFile(log, before);
    const RunResult r = runFailure(failure, L"/qn /log \"" + log + L"\"");
    EXPECT_TRUE(exitedWith(r, 0xFFFFFFFFu));
    EXPECT_TRUE(r.boxes.empty());
    const std::string after = testing_support::readFile(log);
    ASSERT_EQ(0u, after.compare(0, before.size(), before));
    const std::string added = after.substr(before.size());
    ASSERT_EQ(0u, added.size() % 2);
    const std::wstring text(reinterpret_cast<const wchar_t*>(added.data()), added.size() / 2);
    EXPECT_EQ(lines(r.stdErr), lines(tstrings::toUtf8(text)));
}

// As a service or a deployment tool's SYSTEM run in session 0 starts it: no option asks for
// silence, but a box there would wait for ever.
TEST(SilentRunTest, OnAWindowStationNobodySeesNothingWaits) {
    TempDir root;
    TempDir logs;
    int run = 0;
    for (const auto& failure : failures(root)) {
        SCOPED_TRACE(failure.name);
        const std::wstring log = logs / (L"run " + std::to_wstring(++run) + L".log");
        const RunResult r = runFailure(failure, logOption(log), true);
        EXPECT_TRUE(exitedWith(r, 0xFFFFFFFFu));
        EXPECT_TRUE(r.boxes.empty());
        EXPECT_TRUE(r.windows.empty());
        EXPECT_NE("", r.stdErr);
        const std::string written = testing_support::readFile(log);
        ASSERT_EQ(0u, written.rfind("\xEF\xBB\xBF", 0)) << written;
        EXPECT_EQ(lines(r.stdErr), lines(written.substr(3)));
    }
}
