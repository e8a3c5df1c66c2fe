/*
 * Rebuilds the export helper's string form of file bytes, so the tests send the same text that
 * client sends.
 */
#include "ExportHelperText.h"

#include "TextEncoding.h"

namespace refloom::test {

std::string exportHelperText(const std::string &bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '\n': out += "&#xA;"; break;
    case '\r': out += "&#xD;"; break;
    default:
      // For example, byte 0xE9 becomes C3 A9.
      if (b >= 0x80) appendUtf8(out, b);
      else out.push_back(c);
    }
  }
  return out;
}

}  // namespace refloom::test
