/*
 * Converts between the session texts and their parts. The stored record is hex sequence number,
 * space, cookie list; it is decoded from little-endian UTF-16 bytes, parsed and formatted here.
 * Cookie lists are walked one entry at a time so that only session cookies are kept and command
 * cookies are routed to a callback. Decoded command text is split into SessionCommand items, and
 * the marks folder path is built.
 */
#include "client/session/session_text.h"

#include <cwchar>
#include <cwctype>

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
    // A text shorter than the prefix compares unequal, because compare clamps its length to the
    // text's size.
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix, std::wstring& rest) {
    const std::size_t n = std::wcslen(prefix);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::towlower(text[i]) != std::towlower(prefix[i])) return false;
    // rest is written only on a match.
    rest = text.substr(n);
    return true;
}

bool EqualsNoCase(const std::wstring& text, const wchar_t* other) {
    std::wstring rest;
    // Requiring equal lengths turns the prefix test into a full case-insensitive comparison.
    return text.size() == std::wcslen(other) && StartsWithNoCase(text, other, rest);
}

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// atoi rules, which the web service's numbers have always been read with: "abc" is 0, "90s" is 90.
unsigned long DecimalValue(const std::wstring& text) {
    return static_cast<unsigned long>(std::wcstol(text.c_str(), nullptr, 10));
}

}  // namespace

bool NextSessionCookie(std::wstring& list, std::wstring& cookie,
                       const std::function<void(const std::wstring&)>& onCommand) {
    for (;;) {
        // Leading white space is dropped for every entry, so "a=1; SID=x" gives "SID=x" and not "
        // SID=x".
        std::size_t start = 0;
        while (start < list.size() && std::iswspace(list[start])) ++start;
        list.erase(0, start);
        if (list.empty()) return false;

        std::wstring next;
        const std::size_t semicolon = list.find(L';');
        if (semicolon == std::wstring::npos) {
            std::size_t end = list.size();
            while (end > 0 && std::iswspace(list[end - 1])) --end;
            next = list.substr(0, end);
            list.clear();
        } else {
            next = list.substr(0, semicolon);
            list.erase(0, semicolon + 1);
        }

        // Entries that are neither session nor command cookies, such as "a=1", are dropped and the
        // loop goes on with the rest of the list.
        if (StartsWith(next, L"SID") || StartsWith(next, L"Client_url") || StartsWith(next, L"PQSC")) {
            cookie = std::move(next);
            return true;
        }
        if (StartsWith(next, L"PQCMD") && onCommand) onCommand(next);
    }
}

void SplitCookie(const std::wstring& cookie, std::wstring& name, std::wstring& value) {
    const std::size_t equals = cookie.find(L'=');
    // With "=abc", equals is 0, so the whole text becomes the name.
    if (equals != std::wstring::npos && equals >= 1) {
        name = cookie.substr(0, equals);
        value = cookie.substr(equals + 1);
    } else {
        name = cookie;
        value.clear();
    }
}

std::wstring RecordTextFromValue(const unsigned char* data, std::size_t bytes) {
    std::wstring text(bytes / sizeof(wchar_t), L'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<wchar_t>(data[2 * i] | (data[2 * i + 1] << 8));
    if (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

bool ParseRecordText(const std::wstring& text, long& sequence, std::wstring& cookies) {
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    // "0x" is skipped only when a hex digit follows, so for "0xg" the "0" is read as the number 0
    // and reading stops at "x".
    if (i + 2 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X') &&
        HexDigit(text[i + 2]) >= 0)
        i += 2;
    unsigned long value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && HexDigit(text[i]) >= 0; ++i, ++digits)
        value = ((value << 4) | static_cast<unsigned long>(HexDigit(text[i]))) & 0xFFFFFFFFul;
    if (digits == 0) return false;

    sequence = static_cast<long>(static_cast<unsigned int>(value));
    // The cookies start after the first space in the whole text, including any leading white
    // space.
    const std::size_t space = text.find(L' ');
    cookies = space == std::wstring::npos ? text : text.substr(space + 1);
    return true;
}

std::wstring FormatRecordText(long sequence, const std::wstring& cookies) {
    wchar_t number[16] = {};
    // A sequence of 0x1000 with "SID=a" gives "1000 SID=a"; at most eight hex digits fit the
    // buffer.
    std::swprintf(number, 16, L"%lx", static_cast<unsigned long>(static_cast<unsigned int>(sequence)));
    return std::wstring(number) + L' ' + cookies;
}

std::vector<SessionCommand> ParseSessionCommands(const std::wstring& decoded, bool annotationsDisabled) {
    using Action = SessionCommand::Action;
    std::vector<SessionCommand> commands;
    std::size_t start = 0;
    // Using <= also visits the empty item after a final ";", and an empty text gives one empty
    // item; empty items match no name and add nothing.
    while (start <= decoded.size()) {
        std::size_t end = decoded.find(L';', start);
        if (end == std::wstring::npos) end = decoded.size();
        const std::wstring item = decoded.substr(start, end - start);
        start = end + 1;

        std::wstring value;
        // SignOut is the default, so "Status~Off" is pushed unchanged.
        SessionCommand command{Action::SignOut, {}, 0, false};
        if (StartsWithNoCase(item, L"Status~", value)) {
            if (EqualsNoCase(value, L"Off")) {
                commands.push_back(command);
            } else if (EqualsNoCase(value, L"AnnPick") && !annotationsDisabled) {
                command.action = Action::ShowPicker;
                commands.push_back(command);
            }
        } else if (StartsWithNoCase(item, L"AnnotationPath~", value)) {
            if (annotationsDisabled) continue;
            command.action = Action::SetAnnotationPath;
            command.text = value;
            commands.push_back(command);
        } else if (StartsWithNoCase(item, L"Timeout~", value)) {
            command.action = Action::SetTimeout;
            command.number = DecimalValue(value);
            commands.push_back(command);
        } else if (StartsWithNoCase(item, L"Refresh~", value)) {
            // Any Refresh value other than "True" produces no command.
            if (!EqualsNoCase(value, L"True")) continue;
            command.action = Action::RecordRecache;
            commands.push_back(command);
        } else if (StartsWithNoCase(item, L"RefreshDisabled~", value)) {
            command.action = Action::SetRefreshDisabled;
            // Any value other than "Yes" yields false, so "RefreshDisabled~No" clears the setting.
            command.flag = EqualsNoCase(value, L"Yes");
            commands.push_back(command);
        } else if (StartsWithNoCase(item, L"TimeoutDisabled~", value)) {
            command.action = Action::SetTimeoutDisabled;
            command.flag = EqualsNoCase(value, L"Yes");
            commands.push_back(command);
        }
    }
    return commands;
}

std::wstring MarksFolderPath(const std::wstring& annotationDirectory) {
    std::wstring path = annotationDirectory;
    // "C:\Notes" gives "C:\Notes\Marks", while an empty directory gives "\Marks".
    if (path.empty() || path.back() != L'\\') path += L'\\';
    return path + L"Marks";
}
