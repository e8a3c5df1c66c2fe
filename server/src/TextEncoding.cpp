// Encoding conversions shared by the SOAP reader, the file importers and the
// web pages. See TextEncoding.h for why each exists.
#include "TextEncoding.h"

#include <algorithm>
#include <cctype>

namespace refloom {

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F.
const char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Returns -1 for any non-hex character. Callers test >= 0 before using the value.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one UTF-8 sequence at `i`; gives the code point and advances, or
// gives -1 (without advancing) for a malformed sequence.
long decodeUtf8At(const std::string &s, size_t &i) {
  // Requires i < s.size(). ASCII bytes take this path and advance by one.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len;
  char32_t cp;
  // Lead bytes 0xC0 and 0xC1 fall to the else branch because they could only start an overlong
  // two-byte form. Lead bytes from 0xF5 would encode code points above U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return -1;
  }
  // A sequence cut off by the end of the string is malformed.
  if (i + len > s.size()) return -1;
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong three- and four-byte forms and UTF-16 surrogates. For example E0 80 80 builds
  // cp 0, which is below 0x800, so it returns -1.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return -1;
  i += len;
  return static_cast<long>(cp);
}

// start skips a byte-order mark, and an odd trailing byte is ignored by the loop bound. Surrogates
// are paired across iterations; for example the little-endian bytes 3D D8 00 DE give 0xD83D then
// 0xDE00, so 0x10000 + (0x3D<<10) + 0x200 = U+1F600.
std::string decodeUtf16(const std::string &bytes, size_t start, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  char32_t pendingHigh = 0;
  for (size_t i = start; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    const char32_t unit = bigEndian ? (a << 8 | b) : (b << 8 | a);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A second high surrogate in a row turns the first, unpaired one into U+FFFD.
      if (pendingHigh) appendUtf8(out, 0xFFFD);
      pendingHigh = unit;
      continue;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      if (pendingHigh) {
        appendUtf8(out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
        pendingHigh = 0;
      } else {
        appendUtf8(out, 0xFFFD);
      }
      continue;
    }
    if (pendingHigh) {
      appendUtf8(out, 0xFFFD);
      pendingHigh = 0;
    }
    appendUtf8(out, unit);
  }
  // A high surrogate left at the end of the input has no partner and becomes U+FFFD.
  if (pendingHigh) appendUtf8(out, 0xFFFD);
  return out;
}

// UTF-16 without a byte-order mark shows itself in ASCII-heavy text by zero
// bytes in every other position.
bool looksLikeUtf16(const std::string &bytes, bool &bigEndian) {
  // Samples at most the first 4096 bytes, rounded down to an even count so positions align with
  // code units. With fewer than 4 bytes it makes no guess.
  const size_t n = std::min<size_t>(bytes.size(), 4096) & ~static_cast<size_t>(1);
  if (n < 4) return false;
  size_t zeroEven = 0, zeroOdd = 0;
  for (size_t i = 0; i < n; ++i)
    if (bytes[i] == '\0') (i % 2 == 0 ? zeroEven : zeroOdd)++;
  const size_t pairs = n / 2;
  // Requires zeros in at least 70% of one byte position and at most 10% of the other. For example
  // 00 41 00 42 gives zeroEven=2, zeroOdd=0, pairs=2; 20>=14 and 0<=2, so it is read as
  // big-endian.
  if (zeroEven * 10 >= pairs * 7 && zeroOdd * 10 <= pairs) {
    bigEndian = true;
    return true;
  }
  if (zeroOdd * 10 >= pairs * 7 && zeroEven * 10 <= pairs) {
    bigEndian = false;
    return true;
  }
  return false;
}

// Reading of the plug-in's encoder: raw bytes are UTF-8 text, "%" + hex is a
// UTF-16 code unit. With `wide`, three or four digits are taken when they name
// a code above 0xFF.
std::string decodeAsCodeUnits(const std::string &enc, bool wide) {
  // Collects code units first and joins surrogate pairs in a second pass, because a pair arrives
  // as two separate escapes such as %D83D%DE00.
  std::u32string units;
  for (size_t i = 0; i < enc.size();) {
    if (enc[i] == '%' && i + 2 < enc.size() && hexValue(enc[i + 1]) >= 0 &&
        hexValue(enc[i + 2]) >= 0) {
      size_t digits = 2;
      if (wide) {
        auto valueOf = [&](size_t count) {
          long v = 0;
          for (size_t k = 1; k <= count; ++k) {
            // Gives -1 when fewer than `count` hex digits follow the '%'.
            if (i + k >= enc.size() || hexValue(enc[i + k]) < 0) return -1L;
            v = v * 16 + hexValue(enc[i + k]);
          }
          return v;
        };
        // The longest reading wins when its value needs that many digits. With wide, "%20AC" gives
        // 0x20AC and "%40a" gives 0x40A. Without wide, "%40a" gives '@' followed by 'a'.
        if (valueOf(4) >= 0x1000)
          digits = 4;
        else if (valueOf(3) >= 0x100)
          digits = 3;
      }
      long v = 0;
      for (size_t k = 1; k <= digits; ++k) v = v * 16 + hexValue(enc[i + k]);
      units.push_back(static_cast<char32_t>(v));
      i += digits + 1;
      continue;
    }
    size_t j = i;
    long cp = decodeUtf8At(enc, j);
    // A byte that does not start valid UTF-8 is kept as the code point of the same value.
    if (cp < 0) {
      units.push_back(static_cast<unsigned char>(enc[i]));
      ++i;
    } else {
      units.push_back(static_cast<char32_t>(cp));
      i = j;
    }
  }
  std::string out;
  for (size_t k = 0; k < units.size(); ++k) {
    char32_t u = units[k];
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units.size() && units[k + 1] >= 0xDC00 &&
        units[k + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[k + 1] - 0xDC00));
      ++k;
      continue;
    }
    // A surrogate left unpaired reaches appendUtf8 and is written as U+FFFD there.
    appendUtf8(out, u);
  }
  return out;
}

// An incomplete or non-hex escape such as "%4" or "%zz" is copied literally. The result may be any
// bytes; percentDecode decides their encoding.
std::string percentDecodeBytes(const std::string &enc, bool plusIsSpace) {
  std::string bytes;
  bytes.reserve(enc.size());
  for (size_t i = 0; i < enc.size(); ++i) {
    if (enc[i] == '%' && i + 2 < enc.size() && hexValue(enc[i + 1]) >= 0 &&
        hexValue(enc[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hexValue(enc[i + 1]) * 16 + hexValue(enc[i + 2])));
      i += 2;
    } else if (plusIsSpace && enc[i] == '+') {
      bytes.push_back(' ');
    } else {
      bytes.push_back(enc[i]);
    }
  }
  return bytes;
}

} // namespace

void appendUtf8(std::string &out, char32_t cp) {
  // char32_t is unsigned, so no negative input exists. Surrogates and values beyond U+10FFFF are
  // written as U+FFFD.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool isValidUtf8(const std::string &bytes) {
  for (size_t i = 0; i < bytes.size();)
    if (decodeUtf8At(bytes, i) < 0) return false;
  return true;
}

// Works in a local buffer and swaps it into `bytes` only on success, so a failure leaves `bytes`
// untouched. For example U+00C3 U+00A9 gives the bytes C3 A9.
bool latin1CharsToBytes(const std::string &utf8Text, std::string &bytes) {
  std::string out;
  out.reserve(utf8Text.size());
  for (size_t i = 0; i < utf8Text.size();) {
    long cp = decodeUtf8At(utf8Text, i);
    if (cp < 0 || cp > 0xFF) return false;
    out.push_back(static_cast<char>(cp));
  }
  bytes.swap(out);
  return true;
}

std::string windows1252ToUtf8(const std::string &bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80)
      out.push_back(c);
    else if (b < 0xA0)
      appendUtf8(out, kCp1252High[b - 0x80]);
    else
      appendUtf8(out, b);
  }
  return out;
}

// The sniffing test runs before the UTF-8 test because NUL bytes are valid UTF-8. Unmarked UTF-16
// ASCII text would otherwise be taken as UTF-8 full of zeros.
std::string decodeFileBytes(const std::string &bytes, DetectedEncoding *found) {
  DetectedEncoding enc;
  std::string out;
  bool bigEndian = false;
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    enc = DetectedEncoding::Utf8Bom;
    out = bytes.substr(3);
    // A UTF-8 byte-order mark followed by bytes that are not UTF-8 is decoded as Windows-1252, yet
    // is still reported as Utf8Bom.
    if (!isValidUtf8(out)) out = windows1252ToUtf8(out);
  } else if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0) {
    enc = DetectedEncoding::Utf16LE;
    out = decodeUtf16(bytes, 2, false);
  } else if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFE\xFF") == 0) {
    enc = DetectedEncoding::Utf16BE;
    out = decodeUtf16(bytes, 2, true);
  } else if (looksLikeUtf16(bytes, bigEndian)) {
    enc = bigEndian ? DetectedEncoding::Utf16BE : DetectedEncoding::Utf16LE;
    out = decodeUtf16(bytes, 0, bigEndian);
  } else if (isValidUtf8(bytes)) {
    enc = DetectedEncoding::Utf8;
    out = bytes;
  } else {
    enc = DetectedEncoding::Windows1252;
    out = windows1252ToUtf8(bytes);
  }
  if (found) *found = enc;
  return out;
}

// The byte-wise reading comes first, followed by the narrow and then the wide code-unit readings.
// A reading equal to an earlier one is skipped, so the result holds one to three strings.
std::vector<std::string> percentDecodeCandidates(const std::string &encoded) {
  std::vector<std::string> out;
  auto add = [&out](std::string s) {
    if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(std::move(s));
  };
  add(percentDecode(encoded));
  add(decodeAsCodeUnits(encoded, false));
  add(decodeAsCodeUnits(encoded, true));
  return out;
}

std::string percentDecode(const std::string &encoded, bool plusIsSpace) {
  std::string bytes = percentDecodeBytes(encoded, plusIsSpace);
  // Bytes that are not well-formed UTF-8, such as a lone %E9, are decoded as Windows-1252 instead.
  return isValidUtf8(bytes) ? bytes : windows1252ToUtf8(bytes);
}

std::string percentEncode(const std::string &text) {
  static const char *kHex = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // The b < 0x80 test keeps every non-ASCII byte encoded, whatever the current C locale's
    // isalnum says about it.
    if (std::isalnum(b) && b < 0x80) {
      out.push_back(c);
    } else if (c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    }
  }
  return out;
}

// Covers both quote characters, so the output fits attribute values quoted either way.
std::string htmlEscape(const std::string &text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: out.push_back(c);
    }
  }
  return out;
}

// The unsigned char cast keeps isspace defined for bytes above 0x7F. An all-space string gives "".
std::string trim(const std::string &text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

// Only A-Z change; bytes of multi-byte UTF-8 sequences are left as they are.
std::string toLowerAscii(std::string text) {
  for (char &c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

} // namespace refloom
