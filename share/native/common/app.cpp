#include "app.h"

#include <iostream>
#include <memory>
#include <stdexcept>

#include "ErrorHandling.h"
#include "SysInfo.h"

namespace {

const std::string* lastErrorMessagePtr = nullptr;

// "[LEVEL] file:line: message" per event on standard error.
class StandardLogAppender : public LogAppender {
public:
    void append(const LogEvent& event) override {
        std::cerr << "[" << tstrings::toUtf8(event.levelName) << "] " << tstrings::toUtf8(event.fileName) << ":"
                  << event.line << ": " << tstrings::toUtf8(event.message) << std::endl;
    }
};

// Writes the last-error text on standard error; the event itself is not used.
class LastErrorLogAppender : public LogAppender {
public:
    void append(const LogEvent&) override {
        const std::string text = lastErrorMessagePtr ? *lastErrorMessagePtr : std::string();
        std::cerr << text << std::endl;
    }
};

LastErrorLogAppender theLastErrorLogAppender;

// The sinks live for the whole process: the logger keeps pointing at one after launch returns.
template <class T>
LogAppender* constructSink() {
    alignas(T) static unsigned char storage[sizeof(T)];
    return new (storage) T();
}

// Nothing may leave the frame's handlers: a text that cannot even be put together (no memory
// left) goes out empty.
template <class Text>
void setLastErrorMessage(std::string& msg, Text text) noexcept {
    try {
        msg = text();
    } catch (...) {
        msg.clear();
    }
    lastErrorMessagePtr = &msg;
}

class ResetLastErrorMsgAtEndOfScope {
public:
    ~ResetLastErrorMsgAtEndOfScope() { lastErrorMessagePtr = nullptr; }
};

// When the guarded block ends, the last-error appender joins the logger, so that the handlers'
// ERROR record reaches the user.
class SetLoggerAtEndOfScope {
public:
    SetLoggerAtEndOfScope(std::unique_ptr<WithExtraLogAppender>* holder, LogAppender* lastErrorAppender)
        : holder(holder), lastErrorAppender(lastErrorAppender) {}

    ~SetLoggerAtEndOfScope() {
        try {
            holder->reset(new WithExtraLogAppender(lastErrorAppender));
        } catch (const std::runtime_error& e) {
            KX_REPORT_CAUGHT(e);
        } catch (...) {
            KX_REPORT_UNKNOWN();
        }
    }

private:
    std::unique_ptr<WithExtraLogAppender>* holder;
    LogAppender* lastErrorAppender;
};

} // namespace

namespace app {

bool isDebugEnabled() {
    return SysInfo::getEnvVariable(std::nothrow, L"VORLAN_DEBUG", std::wstring()) == L"true";
}

LogAppender* processLastErrorAppender() {
    return &theLastErrorLogAppender;
}

const std::string* lastErrorMessage() {
    return lastErrorMessagePtr;
}

int launch(const std::nothrow_t&, LauncherFunc func, LogAppender* lastErrorAppender) {
    if (isDebugEnabled()) {
        defaultLogger().setAppender(constructSink<StandardLogAppender>());
    } else {
        defaultLogger().setAppender(constructSink<NopLogAppender>());
    }
    KX_TRACE_SCOPE(L"app::launch");

    if (!lastErrorAppender) {
        lastErrorAppender = &theLastErrorLogAppender;
    }

    std::unique_ptr<WithExtraLogAppender> withLastErrorAppender;
    std::string msg;
    ResetLastErrorMsgAtEndOfScope resetLastErrorMsg;
    int result = 0;
    try {
        SetLoggerAtEndOfScope setLogger(&withLastErrorAppender, lastErrorAppender);
        func();
        result = 0;
    } catch (const KxErrorBase& e) {
        result = 1;
        setLastErrorMessage(msg, [&] { return (tstrings::TextBuilder() << e.baseMessage()).utf8(); });
        KX_REPORT_CAUGHT(dynamic_cast<const std::runtime_error&>(e));
    } catch (const std::runtime_error& e) {
        result = 1;
        setLastErrorMessage(msg, crtErrorText);
        KX_REPORT_CAUGHT(e);
    } catch (...) {
        result = 1;
        setLastErrorMessage(msg, [] { return std::string("Unknown error"); });
        KX_REPORT_UNKNOWN();
    }
    return result;
}

} // namespace app
