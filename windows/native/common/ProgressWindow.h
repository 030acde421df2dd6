#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// A window that shows how far a long piece of work has come and lets the user stop it: a line of
// text, a progress bar and a Cancel button; Esc, Alt+F4 and the close box cancel too. It shows
// only when the work outlasts a delay, so that short work never flashes it.
namespace ProgressWindow {

struct Texts {
    std::wstring title;       // the window's caption
    std::wstring message;     // the line above the bar
    std::wstring cancelling;  // the line once the user has cancelled
};

// What the work and the window share: how far the work has come, and whether it should stop.
// Read and written from both threads.
class Progress {
public:
    explicit Progress(std::uint64_t total) : totalUnits(total) {}

    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    std::uint64_t total() const { return totalUnits; }
    std::uint64_t done() const { return doneUnits.load(); }
    // Records how far the work has come and tells the window, when there is one.
    void advance(std::uint64_t done);

    bool cancelled() const { return cancelRequested.load(); }
    void cancel() { cancelRequested.store(true); }

    // The window that advance tells; nullptr for none.
    void attach(HWND window) { shownIn.store(window); }

private:
    const std::uint64_t totalUnits;
    std::atomic<std::uint64_t> doneUnits{0};
    std::atomic<bool> cancelRequested{false};
    std::atomic<HWND> shownIn{nullptr};
};

// How long this process has run.
std::chrono::milliseconds sinceProcessStart();

// Runs work on a thread of its own; this thread waits for it. When the work has not ended once
// the process has run for showAfter, and at least 100 ms after it began, the window shows how
// far it has come until it ends; closing or cancelling the window asks the work to stop
// (Progress::cancelled), and the work answers false when it stopped so. Answers what the work
// answers. An error of the work is raised here, after the window has gone.
bool run(const Texts& texts, std::chrono::milliseconds showAfter, std::uint64_t total,
         const std::function<bool(Progress&)>& work);

} // namespace ProgressWindow
