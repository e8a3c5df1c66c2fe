/*
 * Reads and writes single registry strings and DWORDs through scoped key handles. On top of these
 * it builds the plug-in's shared settings under HKCU, each one a key of its own that holds its
 * data as the key's default value, and read-only plug-in options under HKLM. Writing creates the
 * key path, while reading only opens it.
 */
#include "ieplug/settings/registry_helpers.h"

#include "platform/unique_handle.h"

#include <ctime>

namespace {

constexpr wchar_t kSharedRoot[] = L"SOFTWARE\\Tarnby Software\\Refloom Web\\Shared\\";
constexpr wchar_t kPluginOptionsKey[] = L"SOFTWARE\\Tarnby Software\\Refloom Web\\IE Plugin";
// Longer values do not fit the fixed read buffer, so ReadRegString fails for them.
constexpr DWORD kMaxStringBytes = 520;  // 259 characters and the terminator

platform::unique_hkey OpenForWriting(HKEY root, const wchar_t* keyPath) {
    platform::unique_hkey key;
    if (::RegCreateKeyExW(root, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, key.put(),
                          nullptr) != ERROR_SUCCESS)
        return {};
    return key;
}

}  // namespace

const wchar_t* const kSharedSettingNames[7] = {
    L"Annotation Path", L"Timeout", L"Timeout Disabled", L"Last Recache", L"Refresh Disabled", L"Show Picker",
    L"Last Action",
};

bool ReadRegString(HKEY root, const wchar_t* keyPath, const wchar_t* valueName, std::wstring& text) {
    text.clear();
    platform::unique_hkey key;
    if (::RegOpenKeyExW(root, keyPath, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
    wchar_t buffer[kMaxStringBytes / sizeof(wchar_t)] = {};
    DWORD size = kMaxStringBytes;
    DWORD type = 0;
    if (::RegQueryValueExW(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
        ERROR_SUCCESS)
        return false;
    // Any other type fails, with the output already cleared.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    // The byte count is halved to characters and the text is then cut at its first zero, so 8
    // bytes "abc\0" and 6 bytes "abc" both give "abc".
    const std::wstring raw(buffer, size / sizeof(wchar_t));
    text.assign(raw.c_str());
    return true;
}

bool ReadRegNumber(HKEY root, const wchar_t* keyPath, const wchar_t* valueName, DWORD& number) {
    // number is zeroed first, so a caller that ignores the result reads 0 on failure.
    number = 0;
    platform::unique_hkey key;
    if (::RegOpenKeyExW(root, keyPath, 0, KEY_READ, key.put()) != ERROR_SUCCESS) return false;
    DWORD value = 0, size = sizeof(value), type = 0;
    if (::RegQueryValueExW(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value))
        return false;
    number = value;
    return true;
}

bool WriteRegString(HKEY root, const wchar_t* keyPath, const wchar_t* valueName, const std::wstring& text) {
    platform::unique_hkey key = OpenForWriting(root, keyPath);
    return key && ::RegSetValueExW(key.get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                                   static_cast<DWORD>(text.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool WriteRegNumber(HKEY root, const wchar_t* keyPath, const wchar_t* valueName, DWORD number) {
    platform::unique_hkey key = OpenForWriting(root, keyPath);
    return key && ::RegSetValueExW(key.get(), valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                   sizeof(number)) == ERROR_SUCCESS;
}

std::wstring SharedSettingKey(const wchar_t* name) { return std::wstring(kSharedRoot) + name; }

bool WriteSharedString(const wchar_t* name, const std::wstring& text) {
    // A null value name writes the key's default value, so each shared setting is a separate key
    // named after it.
    return WriteRegString(HKEY_CURRENT_USER, SharedSettingKey(name).c_str(), nullptr, text);
}

bool WriteSharedNumber(const wchar_t* name, DWORD number) {
    return WriteRegNumber(HKEY_CURRENT_USER, SharedSettingKey(name).c_str(), nullptr, number);
}

bool DeleteSharedSetting(const wchar_t* name) {
    // RegDeleteKeyW removes the setting's key only when it has no subkeys.
    return ::RegDeleteKeyW(HKEY_CURRENT_USER, SharedSettingKey(name).c_str()) == ERROR_SUCCESS;
}

void ClearSharedSettings() {
    // Failures are ignored, so a setting that is already missing does not stop the others from
    // being deleted.
    for (const wchar_t* name : kSharedSettingNames) DeleteSharedSetting(name);
}

bool RecordTime(const wchar_t* name) {
    // Stores the current time in seconds, as a DWORD, under the named shared setting.
    return WriteSharedNumber(name, static_cast<DWORD>(static_cast<unsigned long long>(std::time(nullptr))));
}

bool RecordLastAction() { return RecordTime(L"Last Action"); }

bool AnnotationsDisabled() {
    DWORD value = 0;
    // The option counts as set only when the HKLM value exists as a DWORD and is non-zero; a
    // missing value reads as off.
    return ReadRegNumber(HKEY_LOCAL_MACHINE, kPluginOptionsKey, L"Disable annotations", value) && value != 0;
}

bool DeleteAnnotationsBetweenSessions() {
    DWORD value = 0;
    return ReadRegNumber(HKEY_LOCAL_MACHINE, kPluginOptionsKey, L"Delete annotations between sessions", value) &&
           value != 0;
}

bool GetAnnotationDirectory(std::wstring& directory) {
    return ReadRegString(HKEY_LOCAL_MACHINE, kPluginOptionsKey, L"Annotation directory", directory);
}
