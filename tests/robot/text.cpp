/*
 * Pure string helpers for the robot: escaping log fields, quoting and joining the child's command
 * line, and merging environment overrides into NAME=VALUE entries.
 */
#include "tests/robot/text.h"

#include <cwctype>

namespace robot {

std::string EscapeForLog(const std::string& textUtf8) {
    std::string out;
    out.reserve(textUtf8.size());
    for (std::size_t i = 0; i < textUtf8.size(); ++i) {
        const char c = textUtf8[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                // A CR followed by LF counts as one break, so "a\r\nb" becomes a\nb.
                if (i + 1 < textUtf8.size() && textUtf8[i + 1] == '\n') ++i;
                out += "\\n";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::wstring QuoteArgument(const std::wstring& argument) {
    // An argument with no blanks and no quote is returned as it is; an empty one always gets
    // quotes and becomes "".
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;

    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them, so only then do they need doubling.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // The closing quote follows the trailing backslashes.
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring BuildCommandLine(const std::vector<std::wstring>& programAndArguments,
                              const std::wstring* rawArguments) {
    std::wstring line;
    for (std::size_t i = 0; i < programAndArguments.size(); ++i) {
        // When raw arguments are given, only the program name is quoted and the raw text is
        // appended after one space.
        if (i > 0 && rawArguments) break;
        if (i > 0) line += L' ';
        line += QuoteArgument(programAndArguments[i]);
    }
    if (rawArguments) {
        line += L' ';
        line += *rawArguments;
    }
    return line;
}

namespace {

// The name runs up to the first '=' after the first character, or is the whole entry when there is
// none; it is upper-cased for comparison.
std::wstring UpperName(const std::wstring& entry) {
    // Entries such as "=C:=C:\dir" start with '='; their name runs to the second '='.
    const std::size_t eq = entry.find(L'=', 1);
    std::wstring name = entry.substr(0, eq);
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    return name;
}

}  // namespace

std::vector<std::wstring> MergeEnvironment(const std::vector<std::wstring>& current,
                                           const std::vector<std::wstring>& overrides) {
    std::vector<std::wstring> merged = current;
    for (const std::wstring& entry : overrides) {
        const std::wstring name = UpperName(entry);
        bool replaced = false;
        // Every entry with the same name is replaced, and a later override of a name wins over an
        // earlier one.
        for (std::wstring& existing : merged) {
            if (UpperName(existing) == name) {
                existing = entry;
                replaced = true;
            }
        }
        if (!replaced) merged.push_back(entry);
    }
    return merged;
}

}  // namespace robot
