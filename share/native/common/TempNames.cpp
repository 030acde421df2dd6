/*
 * Builds candidate temporary file names and checks that the fixed parts around the number hold no
 * characters a file name cannot carry. The illegal set is built once and shared by every check,
 * and tempName only formats the number, so callers step `attempt` and test each name themselves.
 */
#include "TempNames.h"

#include "tstrings.h"

namespace FileUtils {
namespace internal {

// Built on the first call by a function-local static, so every later call returns the same string.
const std::wstring& illegalNameChars() {
    static const std::wstring chars = [] {
        std::wstring s;
        // Appends units 0 through 31, U+0000 included, so the string's length counts it.
        for (wchar_t c = 0; c < 32; ++c) {
            s += c;
        }
        return s + L"<>:\"|?*/\\";
    }();
    return chars;
}

// True when any unit of `text` is in the set; an empty text is never illegal.
bool hasIllegalNameChars(const std::wstring& text) {
    return text.find_first_of(illegalNameChars()) != std::wstring::npos;
}

std::wstring tempName(const std::wstring& prefix, const std::wstring& suffix, std::uint32_t start,
                      std::uint32_t attempt) {
    // Unsigned addition wraps modulo 2^32; the sum is then read as signed.
    const auto number = static_cast<std::int32_t>(start + attempt);
    tstrings::TextBuilder name;
    // The cast selects the long overload whatever type std::int32_t is on the platform.
    name << prefix << static_cast<long>(number) << suffix;
    return name.str();
}

} // namespace internal
} // namespace FileUtils
