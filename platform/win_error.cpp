/*
 * Turns Win32 and WinINet error numbers into readable text and into std::error_code. win32_message
 * asks FormatMessageW, searching WinINet's module for numbers in WinINet's range, trims the
 * trailing line break and falls back to "error N". The "win32" category reuses that text,
 * converted to UTF-8, for error_code::message.
 */
#include "platform/win_error.h"

#include <cwchar>

namespace platform {
namespace {

// Two passes: the first call measures the UTF-8 length and the second fills the buffer; a failed
// measure gives empty text.
std::string to_utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                        nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                              nullptr);
    return out;
}

class Win32Category final : public std::error_category {
public:
    const char* name() const noexcept override { return "win32"; }
    std::string message(int code) const override { return to_utf8(win32_message(static_cast<DWORD>(code))); }
};

}  // namespace

const std::error_category& win32_category() noexcept {
    // A function-local static gives one category object, which error_code comparisons rely on
    // since they compare categories by identity.
    static const Win32Category category;
    return category;
}

std::wstring win32_message(DWORD code) {
    wchar_t* buffer = nullptr;
    DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    HMODULE source = nullptr;
    // If wininet.dll is not loaded, the flags stay system-only and such numbers usually end in the
    // "error N" fallback.
    if (code >= INTERNET_ERROR_BASE && code <= INTERNET_ERROR_LAST) {
        // WinINet keeps its messages in its own module.
        source = ::GetModuleHandleW(L"wininet.dll");
        if (source) flags |= FORMAT_MESSAGE_FROM_HMODULE;
    }
    const DWORD n = ::FormatMessageW(flags, source, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (n && buffer) {
        text.assign(buffer, n);
        // Trailing CR, LF and spaces are removed so the text fits inside a sentence.
        while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
            text.pop_back();
    }
    if (buffer) ::LocalFree(buffer);
    // An example: 0x2FFFFFFF has no text and becomes "error 805306367".
    if (text.empty()) text = L"error " + std::to_wstring(code);
    return text;
}

}  // namespace platform
