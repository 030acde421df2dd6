// The platform half of tstrings: code-page conversions and the bounded wide formatter.
#include <windows.h>

#include <cerrno>
#include <cstdarg>
#include <stdexcept>
#include <stdio.h>

#include "ErrorHandling.h"
#include "tstrings.h"

namespace tstrings {

std::wstring format(const wchar_t* fmt, ...) {
    if (!fmt) {
        throw std::invalid_argument("Destination buffer can't be NULL");
    }
    std::wstring result;
    int written = -1;
    do {
        result.resize(result.size() + 256);
        va_list args;
        va_start(args, fmt);
        // The runtime's own formatter, so that %s takes a wide string as on the platform; with
        // _TRUNCATE it reports -1 when the text did not fit, terminating zero included. A too
        // small buffer leaves errno alone, so a value left over from an earlier call must not
        // be read as this call's failure.
        errno = 0;
        written = _vsnwprintf_s(&result[0], result.size(), _TRUNCATE, fmt, args);
        va_end(args);
        if (written < 0 && errno == EINVAL) {
            throw std::invalid_argument("Invalid format text");
        }
    } while (written < 0);
    result.resize(static_cast<std::size_t>(written));
    return result;
}

namespace {

std::string toMultiByte(const std::wstring& text, unsigned codePage) {
    std::string result;
    const int count = static_cast<int>(text.size());
    const int needed = ::WideCharToMultiByte(codePage, 0, text.data(), count, nullptr, 0, nullptr, nullptr);
    if (needed < 0) {
        KX_THROW("Unexpected reply from WideCharToMultiByte()");
    }
    if (needed == 0) {
        return result;
    }
    result.resize(static_cast<std::size_t>(needed));
    const int converted = ::WideCharToMultiByte(codePage, 0, text.data(), count, &result[0], needed, nullptr, nullptr);
    if (converted != needed) {
        KX_THROW("Unexpected reply from WideCharToMultiByte()");
    }
    return result;
}

std::wstring fromMultiByte(const std::string& bytes, unsigned codePage) {
    std::wstring result;
    const int count = static_cast<int>(bytes.size());
    const int needed = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), count, nullptr, 0);
    if (needed < 0) {
        KX_THROW("Unexpected reply from MultiByteToWideChar()");
    }
    if (needed == 0) {
        return result;
    }
    result.resize(static_cast<std::size_t>(needed));
    const int converted = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), count, &result[0], needed);
    if (converted != needed) {
        KX_THROW("Unexpected reply from MultiByteToWideChar()");
    }
    return result;
}

} // namespace

std::string toUtf8(const std::wstring& text) { return toMultiByte(text, CP_UTF8); }
std::wstring fromUtf8(const std::string& bytes) { return fromMultiByte(bytes, CP_UTF8); }
std::string toACP(const std::wstring& text) { return toMultiByte(text, CP_ACP); }
std::wstring fromACP(const std::string& bytes) { return fromMultiByte(bytes, CP_ACP); }

} // namespace tstrings
