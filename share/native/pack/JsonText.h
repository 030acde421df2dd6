#pragma once

#include <string>

namespace pack {

// The text as a JSON string, quotes included, in ASCII alone: every unit outside printable ASCII
// is escaped (\uXXXX, a pair for characters beyond U+FFFF), so the output reads the same in any
// console's code page.
std::string jsonString(const std::u16string& text);

} // namespace pack
