#pragma once

#include <string>

// The GUID text forms the installer support takes besides the canonical one, completed to it. Shared
// by the setup program's parser and the packing tool, which must refuse what that parser refuses.
namespace GuidText {

const std::size_t canonicalLength = 38;
const std::size_t bareLength = 32;

// Completes the braces and dashes of the shorter forms (32 bare digits, 36 without braces, 34
// without dashes); anything that does not come out as 38 characters is answered as it was given,
// so that a parser's error shows the input.
template <class String>
String complete(const String& text) {
    typedef typename String::value_type Char;
    if (text.size() == canonicalLength && text.front() == Char('{') && text.back() == Char('}')) {
        return text;
    }
    if (text.size() < bareLength) {
        return text;
    }
    String work = text;
    if (text.front() != Char('{') && text.back() != Char('}')) {
        work = Char('{') + text + Char('}');
    }
    if (text.find(Char('-')) == String::npos) {
        for (const std::size_t at : {9, 14, 19, 24}) {
            work.insert(at, 1, Char('-'));
        }
    }
    if (work.size() != canonicalLength) {
        work = text;
    }
    return work;
}

} // namespace GuidText
