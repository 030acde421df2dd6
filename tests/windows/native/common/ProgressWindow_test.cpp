/*
 * Tests ProgressWindow::run, which runs a piece of work with a Progress object and, once a time
 * counted from the process start has passed, shows a window with a title, a message, a progress
 * bar and a Cancel button. The helpers look at the window from outside, as another program would.
 * findWindow enumerates this process's visible top-level windows that hold a progress bar,
 * eventually polls a condition for up to ten seconds, and WindowsMade counts progress bars created
 * on the calling thread through a CBT hook. The work functions inspect the window while run keeps
 * it up, and the tests check that progress, cancelling and errors reach both sides and that the
 * window is gone once run returns.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "ErrorHandling.h"
#include "ProgressWindow.h"
#include "TestSupport.h"

using ProgressWindow::Progress;

namespace {

// The title, the message, and the message shown after a cancel; the non-ASCII characters check
// that text reaches the window as written.
const ProgressWindow::Texts texts{L"Vorlan Sample \u00E4", L"Preparing to install\u2026", L"Cancelling\u2026"};

// run takes a time measured from the process start, so a delay from now is added to the current
// reading.
std::chrono::milliseconds fromNow(std::chrono::milliseconds delay) {
    return ProgressWindow::sinceProcessStart() + delay;
}

std::wstring textOf(HWND window) {
    // Titles are read into 256 characters, which is enough for the short texts here.
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 256);
    return text;
}

// The progress window of this process, as another program would find it: a top-level window
// with a progress bar in it.
HWND findWindow() {
    // The search state travels through the LPARAM, because the callback must be a capture-less
    // lambda to convert to a function pointer.
    struct Search {
        HWND found = nullptr;
    } search;
    ::EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(window, &pid);
            if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(window) &&
                ::FindWindowExW(window, nullptr, PROGRESS_CLASSW, nullptr)) {
                reinterpret_cast<Search*>(param)->found = window;
                // Returning FALSE stops the enumeration at the first match.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Polls until a condition holds; false after 10 s.
bool eventually(const std::function<bool()>& condition) {
    // 1000 tries 10 ms apart give the 10 s limit; a condition that already holds returns without
    // sleeping.
    for (int i = 0; i < 1000; ++i) {
        if (condition()) {
            return true;
        }
        ::Sleep(10);
    }
    return false;
}

HWND waitForWindow() {
    HWND window = nullptr;
    // The assignment inside the condition keeps the window it found; the result is null if none
    // appeared within 10 s.
    eventually([&window] { return (window = findWindow()) != nullptr; });
    return window;
}

HWND child(HWND window, const wchar_t* className) {
    return ::FindWindowExW(window, nullptr, className, nullptr);
}

int barPosition(HWND window) {
    // PBM_GETPOS returns the bar's position in the range run set, which the tests expect to be 0
    // to 10000.
    return static_cast<int>(::SendMessageW(child(window, PROGRESS_CLASSW), PBM_GETPOS, 0, 0));
}

// Counts the windows with a progress bar made on this thread while it lives.
class WindowsMade {
public:
    // count is static because the hook procedure is static and cannot reach an instance; since it
    // is reset here, only one WindowsMade should live at a time. A null module with this thread's
    // id hooks only this thread.
    WindowsMade() {
        count = 0;
        hook = ::SetWindowsHookExW(WH_CBT, &WindowsMade::onEvent, nullptr, ::GetCurrentThreadId());
    }
    ~WindowsMade() { ::UnhookWindowsHookEx(hook); }
    int bars() const { return count; }

private:
    static LRESULT CALLBACK onEvent(int code, WPARAM wParam, LPARAM lParam) {
        // HCBT_CREATEWND comes for each window created on this thread, with the new window's
        // handle in wParam.
        if (code == HCBT_CREATEWND) {
            wchar_t name[64] = {};
            ::GetClassNameW(reinterpret_cast<HWND>(wParam), name, 64);
            if (std::wstring(name) == PROGRESS_CLASSW) {
                ++count;
            }
        }
        // Passing the event on lets the creation go ahead.
        return ::CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static int count;
    HHOOK hook;
};
int WindowsMade::count = 0;

} // namespace

TEST(ProgressWindowTest, WorkThatEndsBeforeTheDelayShowsNoWindow) {
    const struct {
        const char* what;
        std::chrono::milliseconds showAfter;
    } cases[] = {
        {"the delay ahead", fromNow(std::chrono::milliseconds(300))},
        // A process that took long to start: short work still shows nothing.
        {"the delay long past", std::chrono::milliseconds(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const WindowsMade made;
        int pieces = 0;
        // The work takes about 50 ms, well under the 300 ms delay, so in both cases run finishes
        // before any window is due.
        const bool finished = ProgressWindow::run(texts, c.showAfter, 5, [&](Progress& p) {
            for (std::uint64_t i = 1; i <= 5; ++i) {
                ::Sleep(10);
                p.advance(i);
                ++pieces;
            }
            return true;
        });
        EXPECT_TRUE(finished);
        EXPECT_EQ(5, pieces);
        // Zero bars shows the window was never made, not merely kept hidden.
        EXPECT_EQ(0, made.bars());
    }
}

TEST(ProgressWindowTest, LongWorkShowsTheWindowAfterTheDelayAndItFollowsTheWork) {
    const WindowsMade made;
    const auto showAfter = fromNow(std::chrono::milliseconds(400));
    std::chrono::milliseconds seenAt(0);
    HWND window = nullptr;
    std::wstring title, message, button;
    std::vector<int> positions;
    const std::uint64_t total = 3000000000ull;  // beyond 32 bits
    const bool finished = ProgressWindow::run(texts, showAfter, total, [&](Progress& p) {
        // The work waits here until run has shown the window after showAfter.
        window = waitForWindow();
        seenAt = ProgressWindow::sinceProcessStart();
        if (!window) {
            return true;
        }
        title = textOf(window);
        message = textOf(child(window, L"Static"));
        button = textOf(child(window, L"Button"));
        for (const std::uint64_t done : {std::uint64_t(0), total / 4, total / 2, total}) {
            p.advance(done);
            // The bar runs from 0 to 10000: total/4 gives 750000000 * 10000 / 3000000000 = 2500.
            // The product done * 10000 reaches 3e13 here, which only fits in 64-bit arithmetic.
            const int expected = static_cast<int>(done * 10000 / total);
            // The bar may change only after advance returns, so the test waits for the expected
            // position before reading it.
            eventually([&] { return barPosition(window) == expected; });
            positions.push_back(barPosition(window));
        }
        return true;
    });
    EXPECT_TRUE(finished);
    ASSERT_NE(nullptr, window);
    EXPECT_GE(seenAt.count(), showAfter.count());
    EXPECT_EQ(texts.title, title);
    EXPECT_EQ(texts.message, message);
    EXPECT_EQ(L"Cancel", button);
    EXPECT_EQ((std::vector<int>{0, 2500, 5000, 10000}), positions);
    // Exactly one bar shows run made one window, and on the thread that called it, since the hook
    // watches only that thread.
    EXPECT_EQ(1, made.bars());
    // Gone once the work has ended.
    EXPECT_FALSE(::IsWindow(window));
}

TEST(ProgressWindowTest, EveryWayOfClosingTheWindowCancelsTheWork) {
    const struct {
        const char* way;
        std::function<void(HWND)> close;
    } cases[] = {
        {"the Cancel button", [](HWND w) { ::PostMessageW(child(w, L"Button"), BM_CLICK, 0, 0); }},
        {"Esc", [](HWND w) { ::PostMessageW(child(w, L"Button"), WM_KEYDOWN, VK_ESCAPE, 0x00010001); }},
        {"Alt+F4", [](HWND w) { ::PostMessageW(w, WM_SYSKEYDOWN, VK_F4, 0x203E0001); }},
        {"the close box", [](HWND w) { ::PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"WM_CLOSE", [](HWND w) { ::PostMessageW(w, WM_CLOSE, 0, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        bool sawCancel = false;
        std::wstring messageAfter;
        bool buttonEnabled = true;
        // A delay of 0 from now lets the window show as soon as run allows.
        const bool finished = ProgressWindow::run(texts, fromNow(std::chrono::milliseconds(0)), 100, [&](Progress& p) {
            const HWND window = waitForWindow();
            if (!window) {
                return true;
            }
            c.close(window);
            // Every way of closing reaches the same cancelled state, which the work polls.
            sawCancel = eventually([&p] { return p.cancelled(); });
            messageAfter = textOf(child(window, L"Static"));
            buttonEnabled = ::IsWindowEnabled(child(window, L"Button")) != FALSE;
            // Returning false after a cancel is what makes run return false.
            return !p.cancelled();
        });
        EXPECT_TRUE(sawCancel);
        EXPECT_FALSE(finished);
        // After a cancel, the message changes to texts.cancelling and the Cancel button is
        // disabled.
        EXPECT_EQ(texts.cancelling, messageAfter);
        EXPECT_FALSE(buttonEnabled);
        EXPECT_EQ(nullptr, findWindow());
    }
}

TEST(ProgressWindowTest, AnErrorOfTheWorkIsRaisedAfterTheWindowHasGone) {
    // With no delay the window is up before the throw; with 5 s it never appears. Either way, the
    // error leaves run with its message, and the window is gone.
    for (const int delayMs : {0, 5000}) {
        SCOPED_TRACE(delayMs);
        HWND window = nullptr;
        const std::string message = testing_support::baseMessageOf([&] {
            ProgressWindow::run(texts, fromNow(std::chrono::milliseconds(delayMs)), 1, [&](Progress&) -> bool {
                if (delayMs == 0) {
                    window = waitForWindow();
                }
                KX_THROW("the disk went away");
            });
        });
        EXPECT_EQ("the disk went away", message);
        EXPECT_EQ(delayMs == 0, window != nullptr);
        EXPECT_EQ(nullptr, findWindow());
    }
}

TEST(ProgressWindowTest, TheBarIsFullForWorkOfNothing) {
    int position = -1;
    // Work with a total of 0 shows a full bar, 10000, rather than an empty one.
    ProgressWindow::run(texts, fromNow(std::chrono::milliseconds(0)), 0, [&](Progress&) {
        const HWND window = waitForWindow();
        if (window) {
            eventually([&] { return barPosition(window) == 10000; });
            position = barPosition(window);
        }
        return true;
    });
    EXPECT_EQ(10000, position);
}

TEST(ProgressWindowTest, SinceProcessStartCountsFromTheStartOfThisProcess) {
    const auto first = ProgressWindow::sinceProcessStart();
    ::Sleep(50);
    const auto second = ProgressWindow::sinceProcessStart();
    EXPECT_GT(first.count(), 0);
    // The run of a test program so far, not the machine's uptime.
    EXPECT_LT(first.count(), 600000);
    // 40 rather than 50 allows for a timer coarser than the 50 ms slept.
    EXPECT_GE((second - first).count(), 40);
}
