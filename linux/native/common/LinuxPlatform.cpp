// The platform half of the shared library on Linux, where the packing tool runs: wide text is
// UTF-32 here, file names are bytes and the "ANSI" code page is UTF-8.
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <stdexcept>
#include <sys/time.h>
#include <unistd.h>

#include "ErrorHandling.h"
#include "FileUtils.h"
#include "Log.h"
#include "tstrings.h"

namespace tstrings {

// Rewrites the format for glibc's vswprintf, then formats into a buffer that grows until the text
// fits; a null format throws.
std::wstring format(const wchar_t* fmt, ...) {
    if (!fmt) {
        throw std::invalid_argument("Destination buffer can't be NULL");
    }
    // The platform convention is that %s takes a wide string; here that is spelled %ls.
    std::wstring linuxFormat;
    for (const wchar_t* p = fmt; *p; ++p) {
        linuxFormat += *p;
        // A doubled %% is copied whole and skipped, so its second % never starts a conversion.
        if (*p == L'%' && p[1] == L'%') {
            linuxFormat += *++p;
        } else if (*p == L'%') {
            // Flags, width and precision are copied so that the s test sees the conversion itself:
            // "%-5s" becomes "%-5ls", while "%ls" and "%d" stay as they are.
            while (p[1] && std::wcschr(L"-+ #0123456789.*", p[1])) {
                linuxFormat += *++p;
            }
            if (p[1] == L's') {
                linuxFormat += L'l';
            }
        }
    }
    // vswprintf returns a negative count both for text that does not fit and for a bad format, so
    // each failure doubles the buffer (256, 512, ... up to 2^25 characters); once the size passes
    // 2^24, the next failure throws.
    std::wstring result(256, L'\0');
    for (;;) {
        va_list args;
        va_start(args, fmt);
        const int written = std::vswprintf(&result[0], result.size(), linuxFormat.c_str(), args);
        va_end(args);
        if (written >= 0) {
            result.resize(static_cast<std::size_t>(written));
            return result;
        }
        if (result.size() > (1u << 24)) {
            throw std::invalid_argument("Invalid format text");
        }
        result.resize(result.size() * 2);
    }
}

std::string toUtf8(const std::wstring& text) {
    std::string out;
    // Each wchar_t is one whole code point. A value above U+10FFFF or in the surrogate range
    // empties the whole result, not just that character.
    for (const wchar_t wc : text) {
        const auto c = static_cast<std::uint32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return std::string();
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring fromUtf8(const std::string& bytes) {
    std::wstring out;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // The lead byte gives the length. Any other lead byte, a cut-off sequence or a following
        // byte that is not 10xxxxxx empties the whole result, which then looks the same as empty
        // input.
        const std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > bytes.size()) {
            return std::wstring();
        }
        // 0x7F >> n keeps the lead byte's payload bits (5, 4 or 3); E2 82 AC builds 2, then 0x82,
        // then 0x20AC.
        std::uint32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto t = static_cast<unsigned char>(bytes[i + k]);
            if ((t & 0xC0) != 0x80) {
                return std::wstring();
            }
            cp = (cp << 6) | (t & 0x3F);
        }
        out += static_cast<wchar_t>(cp);
        i += n;
    }
    return out;
}

std::string toACP(const std::wstring& text) { return toUtf8(text); }
std::wstring fromACP(const std::string& bytes) { return fromUtf8(bytes); }

} // namespace tstrings

std::string crtErrorText() {
    // Reads errno when called, so it must run before any other call can change it.
    return std::strerror(errno);
}

namespace logplatform {

void fillPlatformPart(LogEvent& event) {
    timeval now{};
    ::gettimeofday(&now, nullptr);
    std::tm t{};
    ::localtime_r(&now.tv_sec, &t);
    event.time = LogTime{static_cast<std::uint16_t>(t.tm_year + 1900), static_cast<std::uint16_t>(t.tm_mon + 1),
                         static_cast<std::uint16_t>(t.tm_wday), static_cast<std::uint16_t>(t.tm_mday),
                         static_cast<std::uint16_t>(t.tm_hour), static_cast<std::uint16_t>(t.tm_min),
                         static_cast<std::uint16_t>(t.tm_sec), static_cast<std::uint16_t>(now.tv_usec / 1000)};
    event.processId = static_cast<std::uint32_t>(::getpid());
    event.threadId = static_cast<std::uint32_t>(::gettid());
}

std::wstring currentModuleFileName() {
    char path[4096];
    // readlink writes no terminating zero, so the text is built from the returned length, decoded
    // as UTF-8 and cut to the executable's base name.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) {
        throw std::runtime_error("readlink(/proc/self/exe) failed");
    }
    return FileUtils::fileName(tstrings::fromUtf8(std::string(path, static_cast<std::size_t>(n))));
}

} // namespace logplatform
