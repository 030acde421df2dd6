/*
 * Holds a GUID and turns it to and from text. Text goes through GuidText::complete and then
 * IIDFromString, new values come from CoCreateGuid, and StringFromGUID2's braced form is cut down
 * by the flags. Equality compares the 16 bytes, and order compares the braced text.
 */
#include "Guid.h"

#include <objbase.h>

#include <cstring>

#include "ErrorHandling.h"
#include "GuidText.h"
#include "tstrings.h"

namespace {

void initGuid(const std::wstring& text, GUID& value) {
    const std::wstring work = GuidText::complete(text);
    // The error names the completed text, not the text the caller gave.
    if (::IIDFromString(work.c_str(), &value) != S_OK) {
        KX_THROW(tstrings::TextBuilder() << L"IIDFromString(" << work << L") failed");
    }
}

} // namespace

Guid::Guid() : value() {}

Guid::Guid(const GUID& value) : value(value) {}

Guid::Guid(const std::wstring& text) : value() {
    initGuid(text, value);
}

Guid::Guid(const std::string& text) : value() {
    // Byte for byte, each as the character of the same value: char is signed, and a byte above
    // 0x7F would otherwise become a character near U+FFFF in the error text.
    std::wstring wide;
    for (const char c : text) {
        wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    initGuid(wide, value);
}

Guid Guid::generate() {
    GUID value = {};
    if (::CoCreateGuid(&value) != S_OK) {
        KX_THROW("CoCreateGuid() failed");
    }
    return Guid(value);
}

std::wstring Guid::toString(int flags) const {
    wchar_t buffer[128] = {};
    // A braced GUID is 38 characters plus the terminator, so 128 is ample; a result under 3 could
    // not hold the two braces that NoCurlyBrackets cuts off.
    if (::StringFromGUID2(value, buffer, 128) < 3) {
        KX_THROW("StringFromGUID2() failed");
    }
    std::wstring text(buffer);
    if (flags & NoCurlyBrackets) {
        // Braces go first, so 38 characters become 36, and NoDashes then leaves 32.
        text = text.substr(1, text.size() - 2);
    }
    if (flags & NoDashes) {
        text = tstrings::replace(text, L"-", L"");
    }
    if (flags & LowerCase) {
        text = tstrings::toLower(text);
    }
    return text;
}

bool Guid::operator==(const Guid& other) const {
    return std::memcmp(&value, &other.value, sizeof(value)) == 0;
}

bool Guid::operator<(const Guid& other) const {
    return toString() < other.toString();
}
