/*
 * Turns request bytes into XML text for the service. Markup characters and line ends become
 * references, other bytes below 0x80 pass through unchanged, and each higher byte becomes two
 * UTF-8 bytes.
 */
#include "client/soap/wire_text.h"

namespace client {

std::string EscapeWireText(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char ch : bytes) {
        const unsigned char b = static_cast<unsigned char>(ch);
        switch (b) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#xD;"; break;
        case '\n': out += "&#xA;"; break;
        default:
            // Example: the byte 0xE9 becomes 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9,
            // which is the UTF-8 form of U+00E9.
            if (b >= 0x80) {
                out.push_back(static_cast<char>(0xC0 | (b >> 6)));
                out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
            } else {
                out.push_back(ch);
            }
        }
    }
    return out;
}

}  // namespace client
