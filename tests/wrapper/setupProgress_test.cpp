// The progress window of a setup program whose package takes seconds to write (near the size
// limit), end to end under Wine: when it shows, that it is gone before msiexec starts, and what
// Cancel leaves behind.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <tlhelp32.h>

#include <atomic>
#include <thread>

#include "SetupRuns.h"
#include "TestSupport.h"
#include "UniqueHandle.h"

using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::exitedWith;
using testing_support::listDir;
using testing_support::runSetup;

namespace {

// msiexec, ended by the test as soon as it has started, so that no test installs 2 GB: "KMSI".
const DWORD killedInstaller = 0x4B4D5349;
const DWORD userExit = 1602;
const std::wstring simpleCode = L"{7A2D0370-1652-441C-B472-AC12E324B234}";

std::string u8(const std::wstring& text) {
    return tstrings::toUtf8(text);
}

std::string boxTexts(const RunResult& r) {
    std::string texts;
    for (const auto& box : r.boxes) {
        texts += u8(box.text) + "\n";
    }
    return texts;
}

std::wstring textOf(HWND window) {
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 256);
    return text;
}

// The id of a running process with this file name and, when given, this parent; 0 for none.
DWORD findProcess(const std::wstring& exeName, DWORD parent) {
    const UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
        if (tstrings::equals(entry.szExeFile, exeName, tstrings::IGNORE_CASE) &&
            (parent == 0 || entry.th32ParentProcessID == parent)) {
            return entry.th32ProcessID;
        }
    }
    return 0;
}

// A visible top-level window of the process that holds a progress bar.
HWND progressWindowOf(DWORD pid) {
    struct Search {
        DWORD pid;
        HWND found;
    } search{pid, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            if (owner == s->pid && ::IsWindowVisible(window) && ::FindWindowExW(window, nullptr, PROGRESS_CLASSW, nullptr)) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

enum class Answer { NONE, CANCEL_BUTTON, WM_CLOSE_MESSAGE };

struct Seen {
    bool window = false;
    std::wstring title;
    std::wstring message;
    ULONGLONG answeredAt = 0;  // tick of the answer to the window
    ULONGLONG goneAt = 0;      // tick when it was no longer shown
    bool msiexec = false;
    bool windowWithMsiexec = false;  // the window was still there when msiexec ran
};

// Watches a setup program from outside while it runs: its progress window, answered once, and
// the msiexec it starts, ended at once.
class Watcher {
public:
    Watcher(const std::wstring& setupName, Answer answer)
        : setupName(setupName), answer(answer), thread([this] { watch(); }) {}

    Seen stop() {
        stopping = true;
        thread.join();
        return seen;
    }

private:
    void watch() {
        while (!stopping) {
            if (const DWORD setup = findProcess(setupName, 0)) {
                // msiexec first: a window still found after it means it outlived msiexec's start.
                const DWORD msiexec = findProcess(L"msiexec.exe", setup);
                const HWND window = progressWindowOf(setup);
                if (!window && seen.window && !seen.goneAt) {
                    seen.goneAt = ::GetTickCount64();
                }
                if (window && !seen.window) {
                    seen.window = true;
                    seen.title = textOf(window);
                    seen.message = textOf(::FindWindowExW(window, nullptr, L"Static", nullptr));
                    answerWindow(window);
                }
                if (msiexec && !seen.msiexec) {
                    seen.msiexec = true;
                    seen.windowWithMsiexec = window != nullptr;
                    // Ended while its parent is still inside CreateProcess, that call would fail:
                    // the parent is given time to return from it first.
                    ::Sleep(1000);
                    const UniqueHandle process(::OpenProcess(PROCESS_TERMINATE, FALSE, msiexec));
                    ::TerminateProcess(process.get(), killedInstaller);
                }
            }
            ::Sleep(10);
        }
    }

    void answerWindow(HWND window) {
        if (answer == Answer::CANCEL_BUTTON) {
            ::PostMessageW(::FindWindowExW(window, nullptr, L"Button", nullptr), BM_CLICK, 0, 0);
        } else if (answer == Answer::WM_CLOSE_MESSAGE) {
            ::PostMessageW(window, WM_CLOSE, 0, 0);
        } else {
            return;
        }
        seen.answeredAt = ::GetTickCount64();
    }

    const std::wstring setupName;
    const Answer answer;
    std::atomic<bool> stopping{false};
    Seen seen;
    std::thread thread;
};

struct WatchedRun {
    RunResult result;
    Seen seen;
    ULONGLONG endedAt;
};

// msiexec is ended early, but a removal then finds nothing half done.
class SetupProgressTest : public ::testing::Test {
protected:
    void SetUp() override { testing_support::removeProduct(simpleCode); }
    void TearDown() override { SetUp(); }
};

WatchedRun watchSetup(const std::wstring& setup, const std::wstring& args, const std::wstring& tempDir, Answer answer) {
    Watcher watcher(setup, answer);
    WatchedRun run;
    run.result = runSetup(setup, args, tempDir);
    run.endedAt = ::GetTickCount64();
    run.seen = watcher.stop();
    return run;
}

} // namespace

TEST_F(SetupProgressTest, TheWindowShowsWhileALargePackageIsWrittenAndIsGoneBeforeMsiexecStarts) {
    for (const std::wstring args : {L"", L"/qb", L"/passive INSTALLLEVEL=1"}) {
        SCOPED_TRACE(u8(args));
        TempDir temp;
        const WatchedRun run = watchSetup(L"setup_large.exe", args, temp.path(), Answer::NONE);
        EXPECT_TRUE(exitedWith(run.result, killedInstaller));
        EXPECT_TRUE(run.result.boxes.empty()) << boxTexts(run.result);
        EXPECT_TRUE(run.seen.window);
        EXPECT_EQ(L"Vorlan Sample", run.seen.title);
        EXPECT_EQ(L"Preparing to install\u2026", run.seen.message);
        EXPECT_TRUE(run.seen.msiexec);
        EXPECT_FALSE(run.seen.windowWithMsiexec);
        EXPECT_TRUE(listDir(temp.path()).empty());
    }
}

TEST_F(SetupProgressTest, NoWindowForASilentRunOrASmallPackage) {
    const struct {
        std::wstring setup;
        std::wstring args;
    } cases[] = {
        {L"setup_large.exe", L"/qn"},
        {L"setup_large.exe", L"/quiet"},
        {L"setup_simple.exe", L""},
        {L"setup_simple.exe", L"/qb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(u8(c.setup + L" " + c.args));
        TempDir temp;
        const WatchedRun run = watchSetup(c.setup, c.args, temp.path(), Answer::NONE);
        // A small package may be installed before msiexec is ended.
        EXPECT_TRUE(exitedWith(run.result, killedInstaller) || exitedWith(run.result, 0u)) << run.result.exitCode;
        EXPECT_TRUE(run.result.boxes.empty()) << boxTexts(run.result);
        EXPECT_FALSE(run.seen.window) << u8(run.seen.title);
        EXPECT_TRUE(run.seen.msiexec);
        EXPECT_TRUE(listDir(temp.path()).empty());
        testing_support::removeProduct(simpleCode);
    }
}

TEST_F(SetupProgressTest, CancelStopsTheWriteStartsNoMsiexecAndLeavesNothing) {
    TempDir root;
    const std::wstring folder = root / L"new\\deeper";
    const struct {
        const char* what;
        std::wstring args;
        Answer answer;
        std::wstring message;
    } cases[] = {
        {"install, Cancel button", L"", Answer::CANCEL_BUTTON, L"Preparing to install\u2026"},
        {"install, WM_CLOSE", L"/qb", Answer::WM_CLOSE_MESSAGE, L"Preparing to install\u2026"},
        {"extract, Cancel button", L"extract \"" + folder + L"\"", Answer::CANCEL_BUTTON, L"Extracting the package\u2026"},
        {"extract, WM_CLOSE", L"extract \"" + folder + L"\"", Answer::WM_CLOSE_MESSAGE, L"Extracting the package\u2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir temp;
        const WatchedRun run = watchSetup(L"setup_large.exe", c.args, temp.path(), c.answer);
        EXPECT_TRUE(exitedWith(run.result, userExit));
        EXPECT_TRUE(run.result.boxes.empty()) << boxTexts(run.result);
        ASSERT_TRUE(run.seen.window);
        EXPECT_EQ(c.message, run.seen.message);
        EXPECT_FALSE(run.seen.msiexec);
        // The whole write takes many seconds; a cancelled one stops within the piece being written
        // (which a loaded machine can hold for some hundred milliseconds), and the window with it.
        ASSERT_NE(0u, run.seen.goneAt);
        const ULONGLONG stoppedIn = run.seen.goneAt - run.seen.answeredAt;
        EXPECT_LT(stoppedIn, 1500u);
        std::printf("%s: the window went %llu ms after the answer, the program %llu ms after it\n", c.what, stoppedIn,
                    run.endedAt - run.seen.answeredAt);
        EXPECT_TRUE(listDir(temp.path()).empty());
        EXPECT_TRUE(listDir(root.path()).empty());
    }
}
