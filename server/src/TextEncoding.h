// Text arriving at the server comes in several shapes: files in whatever
// encoding a database exported them, SOAP strings that one client wrote as
// Latin-1 characters of the file's bytes, and query strings percent-encoded by
// two different encoders. Everything is turned into UTF-8 here, once, so the
// rest of the server only ever sees UTF-8.
#pragma once

#include <string>
#include <vector>

namespace refloom {

// Appends the UTF-8 form of a code point (invalid ones become U+FFFD).
void appendUtf8(std::string &out, char32_t cp);

// True when the bytes form well-formed UTF-8 (no overlongs, no surrogates).
bool isValidUtf8(const std::string &bytes);

// The export helper's SOAP layer writes every byte as the Latin-1 character of
// that value, so the UTF-8 text we parse holds one character per original
// byte. Turns such text back into those bytes. Gives false (and leaves `bytes`
// alone) when a character above U+00FF shows the text was not written that way.
bool latin1CharsToBytes(const std::string &utf8Text, std::string &bytes);

// Decodes a Windows-1252 byte string (undefined bytes map to the C1 control of
// the same value, as browsers do).
std::string windows1252ToUtf8(const std::string &bytes);

enum class DetectedEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Windows1252 };

// Decodes file content to UTF-8: byte-order marks first, then UTF-16 without a
// mark (sniffed from the zero bytes of ASCII text), then UTF-8 when the bytes
// are well-formed, Windows-1252 otherwise. The mark is dropped.
std::string decodeFileBytes(const std::string &bytes, DetectedEncoding *found = nullptr);

// Percent-decoding of a query-string value, as written by the sign-in
// encoders. The export helper sends %XX of UTF-8 bytes; the plug-in sends
// letters as they are and other characters as "%" + their UTF-16 code in hex,
// which for codes above 0xFF means three or four digits. A value like "%40a"
// is therefore ambiguous, so this gives every reading worth trying, the
// byte-wise one first; duplicates are removed.
std::vector<std::string> percentDecodeCandidates(const std::string &encoded);

// Plain %XX decoding; the bytes are taken as UTF-8 when well-formed and as
// Windows-1252 otherwise. '+' stays '+' unless plusIsSpace.
std::string percentDecode(const std::string &encoded, bool plusIsSpace = false);

// Encodes everything but ASCII letters, digits and "-._~" as %XX.
std::string percentEncode(const std::string &text);

// Escapes text for HTML element content and attribute values.
std::string htmlEscape(const std::string &text);

// Trims ASCII white space at both ends.
std::string trim(const std::string &text);

std::string toLowerAscii(std::string text);

} // namespace refloom
