// Owners for Win32 handles. One move-only template, parameterised by the handle's type, its invalid
// value and its close function; each kind of handle is then a one-line alias. Closing keeps the
// thread's last-error value, so a caller can read GetLastError() after an owner went out of scope.
#pragma once

#include "platform/win.h"

#include <utility>

namespace platform {

// The "no handle" value of most handle types; file handles use INVALID_HANDLE_VALUE instead.
template <typename Handle>
struct null_handle {
    static Handle value() noexcept { return Handle{}; }
};
struct invalid_handle_value {
    static HANDLE value() noexcept { return INVALID_HANDLE_VALUE; }
};

template <typename Handle, auto Close, typename Invalid = null_handle<Handle>>
class unique_any {
public:
    unique_any() noexcept = default;
    explicit unique_any(Handle h) noexcept : h_(h) {}
    ~unique_any() { reset(); }

    unique_any(const unique_any&) = delete;
    unique_any& operator=(const unique_any&) = delete;
    unique_any(unique_any&& other) noexcept : h_(other.release()) {}
    unique_any& operator=(unique_any&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    Handle get() const noexcept { return h_; }
    explicit operator bool() const noexcept { return h_ != Invalid::value(); }

    // For out-parameters of the API: closes what is held and hands out the slot.
    Handle* put() noexcept {
        reset();
        return &h_;
    }

    Handle release() noexcept { return std::exchange(h_, Invalid::value()); }

    void reset(Handle h = Invalid::value()) noexcept {
        if (h_ != Invalid::value()) {
            const DWORD saved = ::GetLastError();
            Close(h_);
            ::SetLastError(saved);
        }
        h_ = h;
    }

private:
    Handle h_ = Invalid::value();
};

namespace detail {
inline void release_hcryptprov(HCRYPTPROV p) { ::CryptReleaseContext(p, 0); }
}  // namespace detail

using unique_hkey = unique_any<HKEY, &::RegCloseKey>;
using unique_handle = unique_any<HANDLE, &::CloseHandle>;
using unique_file = unique_any<HANDLE, &::CloseHandle, invalid_handle_value>;
using unique_hinternet = unique_any<HINTERNET, &::InternetCloseHandle>;
using unique_hcryptprov = unique_any<HCRYPTPROV, &detail::release_hcryptprov>;
using unique_hcryptkey = unique_any<HCRYPTKEY, &::CryptDestroyKey>;
using unique_hcrypthash = unique_any<HCRYPTHASH, &::CryptDestroyHash>;
using unique_hwnd = unique_any<HWND, &::DestroyWindow>;

}  // namespace platform
