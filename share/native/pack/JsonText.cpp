/*
 * Writes a UTF-16 text as a quoted JSON string made only of ASCII.
 */
#include "JsonText.h"

namespace pack {

std::string jsonString(const std::u16string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string json = "\"";
    for (const char16_t unit : text) {
        switch (unit) {
        case u'"':
            json += "\\\"";
            break;
        case u'\\':
            json += "\\\\";
            break;
        case u'\n':
            json += "\\n";
            break;
        case u'\r':
            json += "\\r";
            break;
        case u'\t':
            json += "\\t";
            break;
        default:
            // Printable ASCII passes as is; DEL, control units and everything above 0x7E are
            // escaped.
            if (unit >= 0x20 && unit < 0x7F) {
                json += static_cast<char>(unit);
            } else {
                json += "\\u";
                for (int shift = 12; shift >= 0; shift -= 4) {
                    json += hex[(unit >> shift) & 0xF];
                }
            }
        }
    }
    return json + "\"";
}

} // namespace pack
