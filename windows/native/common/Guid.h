#pragma once

#include <windows.h>

#include <string>

// A 128-bit identifier as Windows Installer uses it for products; a plain value.
class Guid {
public:
    // Shapes of the text given by toString; 0 is the braced upper-case form.
    enum StringFlags { NoCurlyBrackets = 1, NoDashes = 2, LowerCase = 4 };

    Guid();
    explicit Guid(const GUID& value);
    // Accepts the braced form and also 32 bare digits, 36 characters without braces and 34
    // characters without dashes.
    explicit Guid(const std::wstring& text);
    // ASCII text, each byte taken as one character.
    explicit Guid(const std::string& text);

    static Guid generate();

    std::wstring toString(int flags = 0) const;

    bool operator==(const Guid& other) const;
    bool operator!=(const Guid& other) const { return !(*this == other); }
    // By the braced text, so that the order is the one people see.
    bool operator<(const Guid& other) const;

private:
    GUID value;
};
