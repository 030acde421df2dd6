/*
 * Builds the library's errors, which carry the source site in what() and the plain text in
 * baseMessage(). It also joins two message parts and writes errors to the default logger. The
 * reports of caught exceptions go through a wrapper that swallows anything the logging throws, so
 * they can run where nothing may escape.
 */
#include "ErrorHandling.h"

#include <sstream>

#include "Log.h"

namespace {

// These are the six whitespace characters of the C locale, tested without ctype, so neither the
// locale nor the sign of char matters.
bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::string makeSiteMessage(const std::runtime_error& base, const SourceSite& site) {
    std::ostringstream out;
    out << tstrings::toUtf8(site.fileName()) << "(" << site.line << ") at " << site.function << "(): " << base.what();
    return out.str();
}

KxError<std::runtime_error> makeError(const std::string& utf8, const SourceSite& site) {
    return KxError<std::runtime_error>(std::runtime_error(utf8), site);
}

KxError<std::runtime_error> makeError(const tstrings::TextBuilder& text, const SourceSite& site) {
    return makeError(text.utf8(), site);
}

KxError<std::runtime_error> makeError(const char* utf8, const SourceSite& site) {
    return makeError(std::string(utf8 ? utf8 : ""), site);
}

std::string joinMessages(const std::string& a, const std::string& b) {
    std::ostringstream out;
    // A failing stream write throws instead of leaving a shortened result.
    out.exceptions(std::ios::failbit | std::ios::badbit);

    std::string head = a;
    while (!head.empty() && isCSpace(head.back())) {
        head.pop_back();
    }
    std::string separator;
    if (!head.empty()) {
        out << head;
        // Example: "Cannot open" and " Access denied\n" give "Cannot open. Access denied", while
        // "failed:" takes a plain space. An empty head leaves the separator empty, and an
        // all-blank b leaves the head alone.
        separator = std::string(";.,:!?").find(head.back()) == std::string::npos ? ". " : " ";
    }

    std::string::size_type first = 0;
    std::string::size_type last = b.size();
    while (first < last && isCSpace(b[first])) {
        ++first;
    }
    while (last > first && isCSpace(b[last - 1])) {
        --last;
    }
    if (first < last) {
        out << separator << b.substr(first, last - first);
    }
    return out.str();
}

void logError(const SourceSite& site, const std::wstring& message) {
    const std::wstring function = tstrings::fromUtf8(site.function ? site.function : "");
    defaultLogger().log(LogLevel::ERROR, site.fileName().c_str(), site.line, function.c_str(), message);
}

namespace {

// The reports below run where nothing may pass (destructors, callbacks, the launch frame): a log
// that fails there has nowhere left to report to, and its failure ends here.
template <class Report>
void reportWithoutThrowing(Report report) noexcept {
    try {
        report();
    } catch (...) {
    }
}

} // namespace

void logCaughtException(const SourceSite& site, const std::exception& e) noexcept {
    reportWithoutThrowing([&] {
        tstrings::TextBuilder text;
        text << "Exception with message '" << e.what() << "' caught";
        logError(site, text.str());
    });
}

void logUnknownException(const SourceSite& site) noexcept {
    reportWithoutThrowing([&] { logError(site, L"Unknown exception caught"); });
}
