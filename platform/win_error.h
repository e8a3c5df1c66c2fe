// The one mapping from Win32 error numbers to std::error_code and to readable text.
#pragma once

#include "platform/win.h"

#include <string>
#include <system_error>

namespace platform {

const std::error_category& win32_category() noexcept;

inline std::error_code win32_error(DWORD code) noexcept {
    return {static_cast<int>(code), win32_category()};
}

inline std::error_code last_win32_error() noexcept { return win32_error(::GetLastError()); }

// The system's text for an error number (WinINet's own numbers included), without the trailing line
// break; "error N" when the system has none.
std::wstring win32_message(DWORD code);

}  // namespace platform
