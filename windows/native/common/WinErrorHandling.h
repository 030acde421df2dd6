#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

#include "ErrorHandling.h"
#include "tstrings.h"

// A failed platform call. Its text holds the message, the label, the code and the system's
// description of the code; the code is kept as well, for a sentence that gives the system's reason.
class SysError : public std::runtime_error {
public:
    SysError(const tstrings::TextBuilder& msg, const void* address, DWORD errorCode, const char* label);

    DWORD code() const { return errorCode; }

private:
    DWORD errorCode;
};

// "system error " + code + " (" + systemMessageText + ")".
std::wstring describeSystemError(DWORD code, HMODULE module = nullptr);
// The system's text for a code, line ends made blanks, trailing stops and blanks removed;
// "No description available" when neither the module nor the system knows it.
std::wstring systemMessageText(DWORD code, HMODULE module = nullptr);
std::wstring describeComError(HRESULT hr);

// Shows a modal box naming the site when the environment variable `name` is "*" or holds `token`.
void debugBreakDialog(const SourceSite& site, const std::wstring& name, const std::wstring& token);

template <class F>
const void* functionAddress(F* function) {
    return reinterpret_cast<const void*>(function);
}

// Throws a SysError for `function` with the thread's last error, read before anything else runs.
#define KX_THROW_LAST_ERROR(message, function)                                                            \
    do {                                                                                                  \
        const DWORD kxLastError = ::GetLastError();                                                       \
        throw ::makeError(::SysError((message), ::functionAddress(function), kxLastError, "System error"), \
                          KX_SITE);                                                                       \
    } while (0)

// Throws a SysError for `function` with a code the caller already has.
#define KX_THROW_SYS_ERROR(message, function, code) \
    throw ::makeError(::SysError((message), ::functionAddress(function), (code), "System error"), KX_SITE)
