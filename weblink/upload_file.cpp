#include "weblink/upload_file.h"

namespace weblink {

std::string CleanPath(const std::string& path) {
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
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        out.push_back(c);
    }
    return out;
}

}  // namespace weblink
