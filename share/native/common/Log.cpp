/*
 * Keeps the process-wide logger. defaultLogger installs a standard-output appender on first use
 * and reads the executable's name once into a fixed buffer that every event points at. Logger::log
 * builds a LogEvent and passes it to whatever appender is current; appenders format it (stream),
 * forward it (tee) or drop it (nop). WithExtraLogAppender puts a tee in front for a scope and then
 * restores the saved appender. ScopeTracer logs paired entry and exit lines, and logAtSite
 * converts a SourceSite's UTF-8 texts for the logger.
 */
#include "Log.h"

#include <atomic>
#include <cstring>
#include <iostream>
#include <mutex>
#include <new>
#include <sstream>
#include <stdexcept>

#include "FileUtils.h"

namespace {

const std::size_t moduleNameSize = 260;
// Holds at most moduleNameSize - 1 characters plus the terminating zero. Events keep a pointer
// into it, so it stays static for the whole process; it reads "Unknown" until filled.
wchar_t moduleNameBuffer[moduleNameSize] = L"Unknown";

enum ModuleNameState { NOT_DONE = 0, IN_PROGRESS = 1, DONE = 2 };
// Atomic so that defaultLogger can test for DONE without taking the mutex.
std::atomic<int> moduleNameState{NOT_DONE};

Logger theLogger;

void fillModuleName() {
    std::wstring name;
    try {
        name = logplatform::currentModuleFileName();
    } catch (const std::runtime_error&) {
        name = L"Unknown";
    }
    // Padding with zeros, or cutting a longer name, lets memcpy always copy exactly moduleNameSize
    // - 1 characters.
    name.resize(moduleNameSize - 1, L'\0');
    std::memcpy(moduleNameBuffer, name.data(), (moduleNameSize - 1) * sizeof(wchar_t));
    moduleNameBuffer[moduleNameSize - 1] = L'\0';
}

// The first call fills the name while other threads wait for it; a call made on the same thread
// while the name is being read (code that logs on the way) finds it in progress and empties it
// until it is done, as it does for good after a failure.
void takeModuleName() {
    // Recursive, so that a log call made from inside currentModuleFileName on the same thread
    // re-enters here instead of deadlocking.
    static std::recursive_mutex mutex;
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    if (moduleNameState.load() == NOT_DONE) {
        // Marked before filling, so a re-entrant call takes the IN_PROGRESS branch instead of
        // calling fillModuleName again.
        moduleNameState.store(IN_PROGRESS);
        fillModuleName();
        moduleNameState.store(DONE);
    } else if (moduleNameState.load() == IN_PROGRESS && moduleNameBuffer[0] != L'\0') {
        moduleNameBuffer[0] = L'\0';
    }
}

} // namespace

std::wstring logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::TRACE: return L"TRACE";
    case LogLevel::INFO: return L"INFO";
    case LogLevel::WARNING: return L"WARNING";
    case LogLevel::ERROR: return L"ERROR";
    }
    // Reached by values cast into the enum outside its four levels.
    return L"UNKNOWN";
}

const wchar_t* moduleName() {
    return moduleNameBuffer;
}

Logger& defaultLogger() {
    // Because of this test, a null appender does not silence logging: the next call puts standard
    // output back. NopLogAppender is the way to silence it. If another thread set an appender
    // first, compare_exchange fails and that appender stays.
    if (!theLogger.appender.load()) {
        // Lives for the whole process and is never destroyed, so logging works during exit too.
        alignas(StreamLogAppender) static unsigned char storage[sizeof(StreamLogAppender)];
        // Constructed once, in static storage, and never destroyed.
        static StreamLogAppender* const standardOutput = new (storage) StreamLogAppender(std::cout);
        LogAppender* none = nullptr;
        theLogger.appender.compare_exchange_strong(none, standardOutput);
    }
    if (moduleNameState.load() != DONE) {
        takeModuleName();
    }
    return theLogger;
}

LogAppender* Logger::setAppender(LogAppender* newAppender) {
    return appender.exchange(newAppender);
}

void Logger::log(LogLevel level, const wchar_t* file, std::int32_t line, const wchar_t* function,
                 const std::wstring& message) const {
    LogEvent event;
    logplatform::fillPlatformPart(event);
    // Stores a pointer to the static buffer rather than a copy.
    event.moduleName = moduleNameBuffer;
    event.fileName = FileUtils::fileName(file ? file : L"");
    event.functionName = function ? function : L"";
    event.levelName = logLevelName(level);
    event.line = line;
    event.message = message;
    // Loaded once, so a concurrent setAppender cannot change the target between the test and the
    // call.
    if (LogAppender* const target = appender.load()) {
        target->append(event);
    }
}

void StreamLogAppender::append(const LogEvent& event) {
    const LogTime& t = event.time;
    std::wostringstream text;
    text << L"["
         << tstrings::format(L"%04u/%02u/%02u %02u:%02u:%02u.%03u, %s (PID: %u, TID: %u), ", unsigned(t.year),
                             unsigned(t.month), unsigned(t.day), unsigned(t.hour), unsigned(t.minute),
                             unsigned(t.second), unsigned(t.milliseconds), event.moduleName ? event.moduleName : L"",
                             unsigned(event.processId), unsigned(event.threadId))
         << event.fileName << L":" << event.line << L" (" << event.functionName << L")" << L"]" << L"\n"
         << L"\t" << event.levelName << L": " << event.message;
    *stream << tstrings::toUtf8(text.str()) << std::endl;
}

void TeeLogAppender::append(const LogEvent& event) {
    if (first) {
        first->append(event);
    }
    if (second) {
        second->append(event);
    }
}

// Both members read the appender current at construction, so the tee writes to it first and then
// to extra. Nested instances restore correctly only when they end in reverse order of creation, as
// scoped objects do.
WithExtraLogAppender::WithExtraLogAppender(LogAppender* extra)
    : saved(defaultLogger().getAppender()), tee(defaultLogger().getAppender(), extra) {
    defaultLogger().setAppender(&tee);
}

WithExtraLogAppender::~WithExtraLogAppender() {
    defaultLogger().setAppender(saved);
}

ScopeTracer::ScopeTracer(Logger& logger, LogLevel level, const std::wstring& file, std::int32_t line,
                         const std::wstring& function, const std::wstring& scopeName)
    : logger(&logger), level(level), file(file), line(line), function(function), scopeName(scopeName),
      needLog(logger.isLoggable(level)) {
    if (needLog) {
        logger.log(level, file.c_str(), line, function.c_str(), L"Entering " + scopeName);
    }
}

ScopeTracer::~ScopeTracer() {
    if (!needLog) {
        return;
    }
    try {
        tstrings::TextBuilder text;
        text << L"Exiting " << scopeName << L" (entered at " << FileUtils::fileName(file) << L":" << line << L")";
        logger->log(level, file.c_str(), 0, function.c_str(), text);
    } catch (...) {
        // A failing appender must not end the process from a destructor; the exit trace is lost.
    }
}

void logAtSite(LogLevel level, const SourceSite& site, const std::wstring& message) {
    // Site texts are narrow UTF-8 from __FILE__ and KX_FUNCTION; a null text becomes empty.
    const std::wstring file = tstrings::fromUtf8(site.file ? site.file : "");
    const std::wstring function = tstrings::fromUtf8(site.function ? site.function : "");
    defaultLogger().log(level, file.c_str(), site.line, function.c_str(), message);
}
