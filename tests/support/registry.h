// Registry helpers for tests: plant raw values the way another program would have left them, and look
// at exactly what the code under test wrote (type and bytes), without going through the code itself.
#pragma once

#include "platform/unique_handle.h"

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// Holds the value's registry type and its exact bytes.
struct RawValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

inline bool KeyExists(HKEY root, const std::wstring& path) {
    platform::unique_hkey key;
    // The key is opened for reading only, and unique_hkey closes it.
    return ::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

// The result is ignored, so deleting a key that does not exist does nothing.
inline void DeleteTree(HKEY root, const std::wstring& path) { ::RegDeleteTreeW(root, path.c_str()); }

inline std::optional<RawValue> ReadRaw(HKEY root, const std::wstring& path, const wchar_t* name) {
    platform::unique_hkey key;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) return std::nullopt;
    DWORD type = 0, size = 0;
    // The first query gets the size and the second fills the buffer; the vector is then trimmed to
    // the size actually returned.
    if (::RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    RawValue value;
    value.type = type;
    value.data.resize(size);
    if (::RegQueryValueExW(key.get(), name, nullptr, &type, value.data.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    value.data.resize(size);
    return value;
}

// Creates the key if needed; the results of both calls are ignored.
inline void WriteRaw(HKEY root, const std::wstring& path, const wchar_t* name, DWORD type, const void* data,
                     size_t size) {
    platform::unique_hkey key;
    ::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
    ::RegSetValueExW(key.get(), name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size));
}

inline void WriteRawText(HKEY root, const std::wstring& path, const wchar_t* name, DWORD type,
                         const std::wstring& text) {
    // The size is in bytes and leaves out the terminating NUL, so L"ab" writes 4 bytes.
    WriteRaw(root, path, name, type, text.data(), text.size() * sizeof(wchar_t));
}

// Gives the same byte layout that WriteRawText stores, for comparison with ReadRaw's data.
inline std::vector<BYTE> Bytes(const std::wstring& text) {
    const BYTE* p = reinterpret_cast<const BYTE*>(text.data());
    return std::vector<BYTE>(p, p + text.size() * sizeof(wchar_t));
}

}  // namespace testsupport
