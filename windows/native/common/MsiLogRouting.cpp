#include "MsiLogRouting.h"

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <vector>

namespace msi {
namespace logRouting {

namespace {

// The default logger's appender while scopes are open. It is never destroyed, so a thread that
// took it from the logger just before the last scope ended still reaches a live object.
class Router : public LogAppender {
public:
    void enter(LogAppender* installerLog) {
        const std::lock_guard<std::recursive_mutex> lock(mutex);
        if (scopes.empty() && defaultLogger().getAppender() != this) {
            downstream = defaultLogger().setAppender(this);
        }
        scopes.push_back(Scope{installerLog, ::GetCurrentThreadId()});
    }

    void leave(LogAppender* installerLog) {
        const std::lock_guard<std::recursive_mutex> lock(mutex);
        const auto found = std::find_if(scopes.rbegin(), scopes.rend(),
                                        [&](const Scope& scope) { return scope.installerLog == installerLog; });
        if (found != scopes.rend()) {
            scopes.erase(std::next(found).base());
        }
        // Something set over the router since stays, and puts the router back when it ends; the
        // router then only passes events on.
        if (scopes.empty() && defaultLogger().getAppender() == this) {
            defaultLogger().setAppender(downstream);
        }
    }

    // Under the lock, so that a scope cannot end while its installer log is in use. The same
    // thread comes back here when something the installer calls during a delivery (a message
    // handler of this process) logs: that event goes on downstream only, as handing it to the
    // installer would call the handler again, without end.
    void append(const LogEvent& event) override {
        const std::lock_guard<std::recursive_mutex> lock(mutex);
        if (!delivering) {
            if (LogAppender* const installerLog = installerLogFor(event.threadId)) {
                const Delivery delivery;
                installerLog->append(event);
            }
        }
        if (downstream) {
            downstream->append(event);
        }
    }

private:
    struct Scope {
        LogAppender* installerLog;
        DWORD threadId;
    };

    // Marks the calling thread as delivering to an installer log for its lifetime.
    class Delivery {
    public:
        Delivery() { delivering = true; }
        ~Delivery() { delivering = false; }

        Delivery(const Delivery&) = delete;
        Delivery& operator=(const Delivery&) = delete;
    };

    static thread_local bool delivering;

    // One installer log per event, also when scopes are nested: each line reaches it once.
    LogAppender* installerLogFor(DWORD threadId) const {
        const auto own = std::find_if(scopes.rbegin(), scopes.rend(),
                                      [&](const Scope& scope) { return scope.threadId == threadId; });
        if (own != scopes.rend()) {
            return own->installerLog;
        }
        return scopes.empty() ? nullptr : scopes.back().installerLog;
    }

    std::recursive_mutex mutex;
    std::vector<Scope> scopes;
    LogAppender* downstream = nullptr;
};

thread_local bool Router::delivering = false;

Router& router() {
    static Router* const instance = new Router();
    return *instance;
}

} // namespace

void enter(LogAppender* installerLog) {
    router().enter(installerLog);
}

void leave(LogAppender* installerLog) {
    router().leave(installerLog);
}

} // namespace logRouting
} // namespace msi
