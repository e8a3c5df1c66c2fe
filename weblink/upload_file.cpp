/*
 * Pure string helpers that turn a command-line path and raw file bytes into the type and body of
 * an upload. UploadContent detects a UTF-16 mark and converts that text to UTF-8 with a prepended
 * mark. Every result, converted or not, then passes through TextModeContent.
 */
#include "weblink/upload_file.h"

#include "foundation/string_converter.h"

#include <algorithm>

namespace weblink {

std::string CleanPath(const std::string& path) {
    // An empty path, or one not starting with a quote, is returned unchanged, so quotes inside an
    // unquoted path all stay.
    if (path.empty() || path.front() != '"') return path;
    std::string clean = path.substr(1);
    const size_t last = clean.rfind('"');
    if (last != std::string::npos) clean.erase(last, 1);
    return clean;
}

std::string FileType(const std::string& path) {
    const size_t dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(dot + 1);
}

std::string TextModeContent(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\x1A') break;
        // Only the CR of a CR LF pair is skipped, and the bounds check keeps a CR that is the
        // final byte.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        out.push_back(c);
    }
    return out;
}

std::string UploadContent(const std::string& bytes) {
    const bool littleEndian = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
    const bool bigEndian = bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF';
    if (!littleEndian && !bigEndian) return TextModeContent(bytes);
    std::wstring text;
    // Pairs start after the two-byte mark, and an odd trailing byte is ignored. For FF FE 61 00
    // the order is little-endian, so 0x61 | 0x00 << 8 gives 0x61.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const unsigned char a = static_cast<unsigned char>(bytes[i]);
        const unsigned char b = static_cast<unsigned char>(bytes[i + 1]);
        text.push_back(static_cast<wchar_t>(littleEndian ? (a | b << 8) : (a << 8 | b)));
    }
    // Text goes on the wire up to its first zero character, as it does for any other file.
    text.resize(std::min(text.size(), text.find(L'\0')));
    Tarnby::CP::CStringConverter converter(text, Tarnby::CP::kUtf8);
    const std::string utf8 = "\xEF\xBB\xBF" + converter.Narrow();
    return TextModeContent(utf8);
}

}  // namespace weblink
