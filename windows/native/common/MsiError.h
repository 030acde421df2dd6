#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

#include "tstrings.h"

namespace msi {

// A failed installer call. Its text is the message followed by "MSI error [code]" and the
// installer's own description of the code.
class Error : public std::runtime_error {
public:
    Error(const tstrings::TextBuilder& message, UINT code);
    Error(const std::string& utf8Message, UINT code);

    UINT getCode() const { return code; }

private:
    UINT code;
};

// A query that has no further row.
class NoMoreItemsError : public Error {
public:
    explicit NoMoreItemsError(const tstrings::TextBuilder& message);
};

// The text of an Error: message + "MSI error [" + code + "](" + description + ")", the description
// read from the system directory's msimsg.dll.
std::string makeMessage(const std::string& message, UINT code);
// Same, with the descriptions read from the message library at `libraryPath`.
std::string makeMessage(const std::string& message, UINT code, const std::wstring& libraryPath);

} // namespace msi
