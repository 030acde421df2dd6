/*
 * Provides the wide-string helpers declared alongside: comparison, splitting, trimming, replacing,
 * and the TextBuilder byte-string input that decodes UTF-8. utf8SequenceLength judges only the
 * byte pattern of a sequence; hasUtf8Shape applies it to a whole string, and
 * utf16FromUtf8Replacing adds the value checks of isDecodable, replacing what fails one byte at a
 * time.
 */
#include "tstrings.h"

namespace tstrings {

namespace {

// U+FFFD, written once for each byte that cannot be decoded.
const char16_t replacementCharacter = 0xFFFD;

// Length of the UTF-8 sequence starting at s[i] judged by its shape (a lead byte and as many
// continuation bytes as it announces), or 0 when it does not have that shape.
std::size_t utf8SequenceLength(const std::string& s, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    if (c < 0x80) {
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string counts as malformed rather than reading past it.
    if (i + n > s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return n;
}

// True for an empty string; one malformed sequence anywhere makes it false.
bool hasUtf8Shape(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8SequenceLength(s, i);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

// The shape alone lets through overlong forms, encoded surrogates and values above U+10FFFF.
bool isDecodable(char32_t codePoint, std::size_t length) {
    // Indexed by sequence length, giving the smallest value that length may encode. For example,
    // E0 80 80 decodes to 0, below 0x800, so it is refused as overlong.
    static const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    return codePoint >= smallest[length] && codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

} // namespace

std::u16string utf16FromUtf8Replacing(const std::string& s) {
    std::u16string result;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8SequenceLength(s, i);
        char32_t codePoint = 0;
        if (n > 0) {
            // Mask for the value bits of the lead byte, indexed by sequence length.
            static const unsigned char leadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
            codePoint = static_cast<unsigned char>(s[i]) & leadBits[n];
            for (std::size_t k = 1; k < n; ++k) {
                codePoint = (codePoint << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            }
        }
        // Only one byte is consumed on failure, so the bytes after it are examined again. For E2
        // 28 A1 the output is U+FFFD, '(' and then U+FFFD.
        if (n == 0 || !isDecodable(codePoint, n)) {
            result += replacementCharacter;
            ++i;
            continue;
        }
        // Encodes as a surrogate pair: U+1F600 becomes 0xF600 after the subtraction, which gives
        // D83D and DE00.
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            result += static_cast<char16_t>(0xD800 + (codePoint >> 10));
            result += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        } else {
            result += static_cast<char16_t>(codePoint);
        }
        i += n;
    }
    return result;
}

bool equals(const std::wstring& a, const std::wstring& b, CompareMode mode) {
    // Case folding here covers only ASCII A–Z, through toLower.
    if (mode == IGNORE_CASE) {
        return toLower(a) == toLower(b);
    }
    return a == b;
}

bool startsWith(const std::wstring& s, const std::wstring& prefix, CompareMode mode) {
    // The length test keeps substr in range; an empty prefix or suffix always matches.
    if (s.size() < prefix.size()) {
        return false;
    }
    return equals(s.substr(0, prefix.size()), prefix, mode);
}

bool endsWith(const std::wstring& s, const std::wstring& suffix, CompareMode mode) {
    if (s.size() < suffix.size()) {
        return false;
    }
    return equals(s.substr(s.size() - suffix.size()), suffix, mode);
}

void split(WStringVector& list, const std::wstring& text, const std::wstring& delimiter, SplitMode mode) {
    // An empty text or delimiter leaves `list` untouched, so nothing is appended.
    if (text.empty() || delimiter.empty()) {
        return;
    }
    const bool keepAll = (mode == SPLIT_ALL);
    std::size_t start = 0;
    for (std::size_t end = text.find(delimiter, start); end != std::wstring::npos; end = text.find(delimiter, start)) {
        // In SPLIT_ALL mode, "a,,b" split on "," gives "a", "" and "b", and a trailing delimiter
        // yields a final empty piece.
        if (keepAll || end - start > 1) {
            list.push_back(text.substr(start, end - start));
        }
        // The search resumes after the whole delimiter, so matches never overlap.
        start = end + delimiter.size();
    }
    if (keepAll || start < text.size()) {
        list.push_back(text.substr(start));
    }
}

WStringVector split(const std::wstring& text, const std::wstring& delimiter, SplitMode mode) {
    WStringVector list;
    split(list, text, delimiter, mode);
    return list;
}

std::wstring trim(const std::wstring& text, const std::wstring& set) {
    const auto first = text.find_first_not_of(set);
    // A text made only of set characters, or an empty text, trims to an empty string.
    if (first == std::wstring::npos) {
        return std::wstring();
    }
    const auto last = text.find_last_not_of(set);
    return text.substr(first, last - first + 1);
}

std::wstring toLower(const std::wstring& text) {
    std::wstring result = text;
    for (auto& c : result) {
        // Only ASCII letters change; every other unit is copied as is.
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
    }
    return result;
}

std::wstring replace(const std::wstring& text, const std::wstring& search, const std::wstring& replacement) {
    std::wstring result = text;
    if (search.empty()) {
        return result;
    }
    // The search resumes after the inserted text, so a replacement that contains `search` is not
    // searched again: replacing "a" with "aa" in "aa" gives "aaaa".
    for (auto pos = result.find(search); pos != std::wstring::npos; pos = result.find(search, pos + replacement.size())) {
        result.replace(pos, search.size(), replacement);
    }
    return result;
}

TextBuilder& TextBuilder::operator<<(const wchar_t* text) {
    // A null pointer is written as the text NULL instead of being dereferenced.
    if (text) {
        out << text;
    } else {
        out << L"NULL";
    }
    return *this;
}

TextBuilder& TextBuilder::operator<<(const char* text) {
    if (!text) {
        out << L"NULL";
        return *this;
    }
    const std::string bytes(text);
    // Only bytes with UTF-8 shape are decoded. Otherwise each byte becomes the unit of the same
    // value, so a byte such as E9 shows as U+00E9.
    if (hasUtf8Shape(bytes)) {
        const std::u16string units = utf16FromUtf8Replacing(bytes);
        // Copies each UTF-16 unit into one wchar_t.
        out << std::wstring(units.begin(), units.end());
    } else {
        for (const char c : bytes) {
            out << static_cast<wchar_t>(static_cast<unsigned char>(c));
        }
    }
    return *this;
}

std::ostream& operator<<(std::ostream& stream, const TextBuilder& text) {
    // The wide text goes out as UTF-8 through toUtf8.
    return stream << text.utf8();
}

} // namespace tstrings
