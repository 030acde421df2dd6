#pragma once

#include <stdexcept>
#include <string>
#include <type_traits>

#include "SourceSite.h"
#include "tstrings.h"

// The plain message of an error, without its site. Handlers catch it to reach the text the user
// sees.
class KxErrorBase {
public:
    virtual const char* baseMessage() const = 0;

protected:
    ~KxErrorBase() = default;
};

// An error of type T (std::runtime_error or derived) with the site that raised it.
template <class T>
class KxError : public KxErrorBase, public T {
public:
    KxError(const T& base, const SourceSite& site);

    const char* what() const noexcept override { return message.c_str(); }
    const char* baseMessage() const override { return this->T::what(); }

private:
    std::string message;
};

// File base name + "(" + line + ") at " + function + "(): " + base.what().
std::string makeSiteMessage(const std::runtime_error& base, const SourceSite& site);

template <class T>
KxError<T>::KxError(const T& base, const SourceSite& site) : T(base), message(makeSiteMessage(base, site)) {}

KxError<std::runtime_error> makeError(const std::string& utf8, const SourceSite& site);
KxError<std::runtime_error> makeError(const tstrings::TextBuilder& text, const SourceSite& site);
KxError<std::runtime_error> makeError(const char* utf8, const SourceSite& site);

template <class T, class = typename std::enable_if<std::is_base_of<std::runtime_error, T>::value>::type>
KxError<T> makeError(const T& base, const SourceSite& site) {
    return KxError<T>(base, site);
}

// a + separator + b, each trimmed: ". " after a letter, " " after one of ";.,:!?".
std::string joinMessages(const std::string& a, const std::string& b);

// The runtime library's description of the current errno value, in UTF-8; empty if none.
std::string crtErrorText();

// The system's reason for a failure in its own words: the description of a failed platform
// call's code, crtErrorText() for an error of the runtime library; "" for a failure that is told
// by a text alone.
std::wstring systemReasonOf(const std::exception& e);

void logError(const SourceSite& site, const std::wstring& message);
// The reports of an error caught where nothing may pass; they never throw, even when the log
// fails.
void logCaughtException(const SourceSite& site, const std::exception& e) noexcept;
void logUnknownException(const SourceSite& site) noexcept;

// Throws a runtime error with a text (std::string, TextBuilder or literal) and the current site.
#define KX_THROW(text) throw ::makeError((text), KX_SITE)

// Throws an already built error of a std::runtime_error type with the current site.
#define KX_THROW_ERROR(error) throw ::makeError((error), KX_SITE)

// The report of an error caught at a boundary that must let nothing pass.
#define KX_REPORT_CAUGHT(e) ::logCaughtException(KX_SITE, (e))
#define KX_REPORT_UNKNOWN() ::logUnknownException(KX_SITE)
