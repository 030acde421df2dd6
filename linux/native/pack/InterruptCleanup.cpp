/*
 * Keeps one file name in a static buffer that the signal handler reads. The constructor stores the
 * name with the stop signals blocked and sends each stop signal that is not already ignored to the
 * handler; cancel, which the destructor also calls, empties the buffer. The handlers stay
 * installed afterwards, and with an empty name they only restore the default action and raise the
 * signal again. A second object replaces the first one's name.
 */
#include "InterruptCleanup.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "ErrorHandling.h"

namespace pack {

namespace {

char pendingPath[PATH_MAX];
const int stopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The handled signal is blocked while the handler runs, so the raised copy is delivered on return,
// now with the default action, and the process ends as that signal would have ended it.
void removePendingAndStop(int signal) {
    if (pendingPath[0] != '\0') {
        ::unlink(pendingPath);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Changes the pending name with the stop signals held back, so a handler never sees half a name.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int s : stopSignals) {
            sigaddset(&held, s);
        }
        ::sigprocmask(SIG_BLOCK, &held, &saved);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &saved, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved;
};

} // namespace

InterruptCleanup::InterruptCleanup(const std::string& path) {
    // The name needs one more byte for its terminating zero, so a size of PATH_MAX or more is
    // refused.
    if (path.size() >= sizeof pendingPath) {
        KX_THROW("the output's path is too long");
    }
    const SignalsHeld held;
    std::memcpy(pendingPath, path.c_str(), path.size() + 1);
    for (int s : stopSignals) {
        // A signal ignored by whoever started the tool (nohup) stays ignored.
        struct sigaction current {};
        if (::sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = removePendingAndStop;
        sigemptyset(&action.sa_mask);
        ::sigaction(s, &action, nullptr);
    }
}

InterruptCleanup::~InterruptCleanup() {
    cancel();
}

void InterruptCleanup::cancel() {
    const SignalsHeld held;
    pendingPath[0] = '\0';
}

} // namespace pack
