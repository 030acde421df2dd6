#pragma once

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// Text is wide (UTF-16 code units); byte strings carry UTF-8 unless an operation names the ANSI
// code page.
namespace tstrings {

enum CompareMode { CASE_SENSITIVE = 0, IGNORE_CASE = 1 };
enum SplitMode { SPLIT_ALL = 0, SPLIT_COMPACT = 1 };

typedef std::vector<std::wstring> WStringVector;

// printf-style formatting with the platform's wide convention: %s takes a wide string.
std::wstring format(const wchar_t* fmt, ...);

bool equals(const std::wstring& a, const std::wstring& b, CompareMode mode = CASE_SENSITIVE);
bool startsWith(const std::wstring& s, const std::wstring& prefix, CompareMode mode = CASE_SENSITIVE);
bool endsWith(const std::wstring& s, const std::wstring& suffix, CompareMode mode = CASE_SENSITIVE);

void split(WStringVector& list, const std::wstring& text, const std::wstring& delimiter, SplitMode mode = SPLIT_ALL);
WStringVector split(const std::wstring& text, const std::wstring& delimiter, SplitMode mode = SPLIT_ALL);

std::wstring trim(const std::wstring& text, const std::wstring& set = L" \t");
std::wstring toLower(const std::wstring& text);
std::wstring replace(const std::wstring& text, const std::wstring& search, const std::wstring& replacement);

template <class It>
std::wstring join(It first, It end, const std::wstring& separator) {
    std::wostringstream out;
    for (It it = first; it != end; ++it) {
        if (it != first) {
            out << separator;
        }
        out << *it;
    }
    return out.str();
}

// Input that cannot be converted gives an empty string.
std::string toUtf8(const std::wstring& text);
std::wstring fromUtf8(const std::string& bytes);
std::string toACP(const std::wstring& text);
std::wstring fromACP(const std::string& bytes);

// UTF-8 to UTF-16 code units on every platform; each byte that belongs to no decodable sequence
// becomes U+FFFD, so that nothing of the text is lost.
std::u16string utf16FromUtf8Replacing(const std::string& bytes);

// For callers that take the native string and accept either kind of input.
inline std::wstring toNative(const std::wstring& text) { return text; }
inline std::wstring toNative(const std::string& utf8) { return fromUtf8(utf8); }

// The builder through which every error and log message is put together.
class TextBuilder {
public:
    TextBuilder() {}
    explicit TextBuilder(const std::wstring& text) { out << text; }
    explicit TextBuilder(const std::string& utf8) { out << fromUtf8(utf8); }
    explicit TextBuilder(const char* utf8) { out << fromUtf8(utf8 ? std::string(utf8) : std::string()); }

    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;

    TextBuilder& operator<<(const std::wstring& text) { out << text; return *this; }
    TextBuilder& operator<<(const wchar_t* text);
    // A zero-terminated byte string (error texts): ASCII goes in unit for unit; text beyond ASCII
    // is taken as UTF-8 when it has the shape of UTF-8, a sequence in it that still cannot be
    // decoded showing as U+FFFD per byte, and byte for byte otherwise. Nothing is dropped.
    TextBuilder& operator<<(const char* text);
    TextBuilder& operator<<(char* text) { return *this << static_cast<const char*>(text); }
    // A counted byte string is UTF-8.
    TextBuilder& operator<<(const std::string& utf8) { out << fromUtf8(utf8); return *this; }
    TextBuilder& operator<<(wchar_t c) { out << c; return *this; }
    TextBuilder& operator<<(int v) { out << v; return *this; }
    TextBuilder& operator<<(unsigned v) { out << v; return *this; }
    TextBuilder& operator<<(long v) { out << v; return *this; }
    TextBuilder& operator<<(unsigned long v) { out << v; return *this; }
    TextBuilder& operator<<(long long v) { out << v; return *this; }
    TextBuilder& operator<<(unsigned long long v) { out << v; return *this; }
    TextBuilder& operator<<(short v) { out << v; return *this; }
    TextBuilder& operator<<(unsigned short v) { out << v; return *this; }

    std::wstring str() const { return out.str(); }
    std::string utf8() const { return toUtf8(out.str()); }

private:
    std::wostringstream out;
};

std::ostream& operator<<(std::ostream& stream, const TextBuilder& text);

} // namespace tstrings
