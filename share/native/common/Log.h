#pragma once

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>

#include "SourceSite.h"
#include "tstrings.h"

// <windows.h> defines ERROR (unless NOGDI is set), before or after this header: the level keeps
// its name either way, and KX_LOG pastes the level's name so that the macro never replaces it.
#pragma push_macro("ERROR")
#undef ERROR
enum class LogLevel : std::int32_t { TRACE = 0, INFO = 1, WARNING = 2, ERROR = 3 };

// The levels under names that KX_LOG forms by pasting.
namespace logLevelByName {
constexpr LogLevel level_TRACE = LogLevel::TRACE;
constexpr LogLevel level_INFO = LogLevel::INFO;
constexpr LogLevel level_WARNING = LogLevel::WARNING;
constexpr LogLevel level_ERROR = LogLevel::ERROR;
} // namespace logLevelByName
#pragma pop_macro("ERROR")

// "TRACE", "INFO", "WARNING", "ERROR", or "UNKNOWN" for any other value.
std::wstring logLevelName(LogLevel level);

// Local time of an event, field for field the platform's date-time record.
struct LogTime {
    std::uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};

struct LogEvent {
    // Platform part, zero until the logger fills it.
    LogTime time = {};
    std::uint32_t threadId = 0;
    std::uint32_t processId = 0;
    const wchar_t* moduleName = nullptr;

    std::wstring levelName;
    std::wstring fileName;
    std::int32_t line = 0;
    std::wstring functionName;
    std::wstring message;
};

class LogAppender {
public:
    virtual ~LogAppender() = default;
    virtual void append(const LogEvent& event) = 0;
};

class NopLogAppender : public LogAppender {
public:
    void append(const LogEvent&) override {}
};

// Two lines per event: "[date time, module (PID: p, TID: t), file:line (function)]" and a tab,
// the level, ": " and the message.
class StreamLogAppender : public LogAppender {
public:
    explicit StreamLogAppender(std::ostream& out) : stream(&out) {}
    void append(const LogEvent& event) override;

private:
    std::ostream* stream;
};

class TeeLogAppender : public LogAppender {
public:
    TeeLogAppender(LogAppender* firstAppender, LogAppender* secondAppender)
        : first(firstAppender), second(secondAppender) {}
    void append(const LogEvent& event) override;

private:
    LogAppender* first;
    LogAppender* second;
};

class Logger {
public:
    constexpr explicit Logger(LogAppender* initialAppender = nullptr, LogLevel initialMinLevel = LogLevel::TRACE)
        : minLevel(initialMinLevel), appender(initialAppender) {}

    bool isLoggable(LogLevel level) const {
        return static_cast<std::int32_t>(level) >= static_cast<std::int32_t>(minLevel);
    }
    void setMinLevel(LogLevel level) { minLevel = level; }

    // The appender is read and replaced atomically: threads may log while another replaces it.
    LogAppender* setAppender(LogAppender* newAppender);
    LogAppender* getAppender() const { return appender.load(); }

    // Passes one event to the appender; the level is not tested here.
    void log(LogLevel level, const wchar_t* file, std::int32_t line, const wchar_t* function,
             const std::wstring& message) const;
    void log(LogLevel level, const wchar_t* file, std::int32_t line, const wchar_t* function,
             const tstrings::TextBuilder& message) const {
        log(level, file, line, function, message.str());
    }

private:
    friend Logger& defaultLogger();

    LogLevel minLevel;
    std::atomic<LogAppender*> appender;
};

// The process-wide logger; writes to standard output until someone sets another appender.
Logger& defaultLogger();

// The executable's file name as log events show it.
const wchar_t* moduleName();

// Adds a second appender to the default logger for its own lifetime.
class WithExtraLogAppender {
public:
    explicit WithExtraLogAppender(LogAppender* extra);
    virtual ~WithExtraLogAppender();

    WithExtraLogAppender(const WithExtraLogAppender&) = delete;
    WithExtraLogAppender& operator=(const WithExtraLogAppender&) = delete;

private:
    LogAppender* saved;
    TeeLogAppender tee;
};

// Logs "Entering <scope>" now and "Exiting <scope> (entered at file:line)" when it ends, if the
// level was loggable when it was made.
class ScopeTracer {
public:
    ScopeTracer(Logger& logger, LogLevel level, const std::wstring& file, std::int32_t line,
                const std::wstring& function, const std::wstring& scopeName);
    ~ScopeTracer();

    ScopeTracer(const ScopeTracer&) = delete;
    ScopeTracer& operator=(const ScopeTracer&) = delete;

private:
    Logger* logger;
    LogLevel level;
    std::wstring file;
    std::int32_t line;
    std::wstring function;
    std::wstring scopeName;
    bool needLog;
};

// Logs a message with a site (the file's full path as the build records it).
void logAtSite(LogLevel level, const SourceSite& site, const std::wstring& message);
inline void logAtSite(LogLevel level, const SourceSite& site, const tstrings::TextBuilder& message) {
    logAtSite(level, site, message.str());
}

// Builds and logs the message only when the level is loggable. `level` is a level's name:
// TRACE, INFO, WARNING or ERROR.
#define KX_LOG(level, message)                                                     \
    do {                                                                           \
        if (::defaultLogger().isLoggable(::logLevelByName::level_##level)) {       \
            ::logAtSite(::logLevelByName::level_##level, KX_SITE, (message));      \
        }                                                                          \
    } while (0)

#define KX_TRACE_SCOPE(scopeName)                                                                    \
    ::ScopeTracer kxScopeTracer(::defaultLogger(), ::LogLevel::TRACE, ::tstrings::fromUtf8(__FILE__), \
                                __LINE__, ::tstrings::fromUtf8(KX_FUNCTION), (scopeName))

// Platform services the logger needs.
namespace logplatform {
void fillPlatformPart(LogEvent& event);
// The executable's file name; throws std::runtime_error if its path cannot be had.
std::wstring currentModuleFileName();
} // namespace logplatform
