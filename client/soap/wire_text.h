// The service reads the bytes of every request string as Latin-1 text, with line ends as character
// references. This is the one place that writes request text in that form.
#pragma once

#include <string>

namespace client {

// Escapes "&", "<" and ">", writes CR and LF as "&#xD;" and "&#xA;", leaves tab and the other bytes
// below 0x20 as they are, and writes each byte of 0x80 or above as the UTF-8 form of the Latin-1
// character of that value.
std::string EscapeWireText(const std::string& bytes);

}  // namespace client
