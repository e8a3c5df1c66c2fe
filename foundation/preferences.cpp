/*
 * Keeps per-user preferences under software\company\product\subkey in the current user's hive, and
 * reads machine-wide shared defaults from a fixed key in the local machine hive. SetPreferenceRoot
 * must come first: with an empty company or product, every per-user read and write fails and
 * CPrefString falls back to its default. CPrefString caches the value, reads it lazily on the
 * first GetValue or SetValue, and writes only on a change, through the virtual Store so that a
 * subclass can change the stored form.
 */
#include "foundation/preferences.h"

#include "platform/unique_handle.h"

#include <mutex>
#include <new>
#include <vector>

namespace Common {
namespace {

constexpr wchar_t kCommonKeyPrefix[] = L"SOFTWARE\\Tarnby Software\\Refloom\\Common\\";

// The lock is held only while SetPreferenceRoot writes both strings.
struct Root {
    std::mutex lock;
    std::wstring company;
    std::wstring product;
};

// A function-local static, so the root exists on first use whatever the order of static
// initialization.
Root& TheRoot() {
    static Root root;
    return root;
}

// True only for a non-null, non-empty string.
bool HasText(const wchar_t* s) { return s && *s; }

// software \ company \ product \ subkey in the current user's hive, created on the way: reading a
// preference leaves this key path behind even when the value is missing.
platform::unique_hkey OpenPreferenceKey(const wchar_t* company, const wchar_t* product, const wchar_t* subkey) {
    // Company and product are required. A null or empty subkey is skipped, and then the product
    // key itself is returned.
    if (!HasText(company) || !HasText(product)) return {};
    platform::unique_hkey software;
    // The software key is only opened, never created, with just the rights to create below it and
    // to query.
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"software", 0, KEY_CREATE_SUB_KEY | KEY_QUERY_VALUE, software.put()) !=
        ERROR_SUCCESS)
        return {};
    constexpr REGSAM rights = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
    // Each step replaces key with the newly created child, which closes the parent, so only the
    // last key stays open.
    platform::unique_hkey key = std::move(software);
    for (const wchar_t* part : {company, product, subkey}) {
        if (!HasText(part)) continue;
        platform::unique_hkey next;
        if (::RegCreateKeyExW(key.get(), part, 0, nullptr, REG_OPTION_NON_VOLATILE, rights, nullptr, next.put(),
                              nullptr) != ERROR_SUCCESS)
            return {};
        key = std::move(next);
    }
    return key;
}

// The raw data of a value, whatever its type.
bool QueryRaw(HKEY key, const wchar_t* valueName, std::vector<BYTE>& data) {
    DWORD size = 0;
    // The first query asks only for the size. A value that grows before the second query makes
    // that query fail, which reads as missing.
    if (::RegQueryValueExW(key, valueName, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) return false;
    std::vector<BYTE> buffer(size);
    if (::RegQueryValueExW(key, valueName, nullptr, nullptr, buffer.data(), &size) != ERROR_SUCCESS) return false;
    // The returned size may be smaller than the first one, so the buffer is trimmed to it.
    buffer.resize(size);
    data = std::move(buffer);
    return true;
}

}  // namespace

void SetPreferenceRoot(const wchar_t* company, const wchar_t* product) {
    Root& root = TheRoot();
    std::lock_guard<std::mutex> guard(root.lock);
    root.company = company ? company : L"";
    root.product = product ? product : L"";
}

const std::wstring& PreferenceCompany() { return TheRoot().company; }
const std::wstring& PreferenceProduct() { return TheRoot().product; }

bool ReadPreferenceText(const wchar_t* company, const wchar_t* product, const wchar_t* subkey,
                        const wchar_t* valueName, std::wstring& text) {
    platform::unique_hkey key = OpenPreferenceKey(company, product, subkey);
    if (!key) return false;
    std::vector<BYTE> data;
    if (!QueryRaw(key.get(), valueName, data) || data.size() % 2 != 0) return false;
    // Any value type is read as UTF-16, and an odd byte count is rejected. One trailing zero is
    // dropped: the multi-string "text\0\0" from WritePreferenceText becomes "text\0", and
    // CPrefString::Read then cuts off the remaining zero.
    std::wstring result(reinterpret_cast<const wchar_t*>(data.data()), data.size() / 2);
    if (!result.empty() && result.back() == L'\0') result.pop_back();
    text = std::move(result);
    return true;
}

bool ReadPreferenceBytes(const wchar_t* company, const wchar_t* product, const wchar_t* subkey,
                         const wchar_t* valueName, std::string& bytes) {
    platform::unique_hkey key = OpenPreferenceKey(company, product, subkey);
    if (!key) return false;
    std::vector<BYTE> data;
    if (!QueryRaw(key.get(), valueName, data)) return false;
    // The bytes exactly as stored, whatever the value type.
    bytes.assign(data.begin(), data.end());
    return true;
}

bool WritePreferenceText(const wchar_t* company, const wchar_t* product, const wchar_t* subkey,
                         const wchar_t* valueName, const wchar_t* text) {
    platform::unique_hkey key = OpenPreferenceKey(company, product, subkey);
    if (!key) return false;
    // A null text deletes the value. CPrefString::Store always passes a non-null pointer, so an
    // empty text is written as an empty entry, not deleted.
    if (!text) return ::RegDeleteValueW(key.get(), valueName) == ERROR_SUCCESS;
    // A multi-string holding one string: the text, its terminator and the list's terminator.
    std::wstring data(text);
    data.push_back(L'\0');
    data.push_back(L'\0');
    return ::RegSetValueExW(key.get(), valueName, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                            static_cast<DWORD>(data.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool WritePreferenceBytes(const wchar_t* company, const wchar_t* product, const wchar_t* subkey,
                          const wchar_t* valueName, const std::string& bytes) {
    platform::unique_hkey key = OpenPreferenceKey(company, product, subkey);
    if (!key) return false;
    // Empty bytes write a zero-length binary value rather than deleting it.
    return ::RegSetValueExW(key.get(), valueName, 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                            static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

bool DeletePreferenceKey(const wchar_t* company, const wchar_t* product, const wchar_t* subkey) {
    // Refuses an empty subkey, which would otherwise name the product key itself. RegDeleteKeyW
    // fails when the subkey has children.
    if (!HasText(subkey)) return false;
    platform::unique_hkey key = OpenPreferenceKey(company, product, nullptr);
    return key && ::RegDeleteKeyW(key.get(), subkey) == ERROR_SUCCESS;
}

CPrefString::CPrefString(const wchar_t* subkey, const wchar_t* valueName, const wchar_t* defaultText)
    : m_subkey(subkey), m_valueName(valueName), m_default(defaultText ? defaultText : L"") {}

void CPrefString::Read() {
    try {
        std::wstring text;
        if (ReadPreferenceText(PreferenceCompany().c_str(), PreferenceProduct().c_str(), m_subkey, m_valueName,
                               text)) {
            m_value.assign(text.c_str());  // cut at the first zero character
        } else {
            m_value = m_default;
        }
    } catch (...) {
        // An exception leaves the value empty, so the next GetValue reads again.
        m_value.clear();
    }
}

// An empty stored text also caches as empty, so such a preference is read again on every GetValue
// or SetValue.
void CPrefString::ReadIfEmpty() {
    if (m_value.empty()) Read();
}

bool CPrefString::ReadCommonDefault(const wchar_t* subkeyA, const wchar_t* nameA, const wchar_t* subkeyB,
                                    const wchar_t* nameB, std::wstring& out) {
    out.clear();
    try {
        // subkeyB and nameB, when given, take precedence over subkeyA and nameA; the cipher
        // settings pass only the first pair.
        const std::wstring path = std::wstring(kCommonKeyPrefix) + (subkeyB ? subkeyB : (subkeyA ? subkeyA : L""));
        const wchar_t* name = nameB ? nameB : nameA;
        platform::unique_hkey key;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
            return false;
        std::vector<BYTE> data;
        if (!QueryRaw(key.get(), name, data)) return false;
        // Read as UTF-16 whatever the type, with an odd last byte dropped, then cut at the first
        // zero, so a multi-string gives its first string.
        const std::wstring raw(reinterpret_cast<const wchar_t*>(data.data()), data.size() / 2);
        out.assign(raw.c_str());
        return true;
    } catch (...) {
        out.clear();
        return false;
    }
}

void CPrefString::SetDefault(const wchar_t* text) { m_default = text ? text : L""; }

// The pointer stays valid until the cached value next changes.
const wchar_t* CPrefString::GetValue() {
    ReadIfEmpty();
    return m_value.c_str();
}

void CPrefString::SetValue(const wchar_t* text) {
    ReadIfEmpty();
    const std::wstring next = text ? text : L"";
    // An unchanged value is not written. The cache is updated before Store, so a failed write
    // still leaves the new value in memory until the next Read.
    if (next == m_value) return;
    m_value = next;
    Store(m_value);
}

bool CPrefString::Store(const std::wstring& text) {
    return WritePreferenceText(PreferenceCompany().c_str(), PreferenceProduct().c_str(), m_subkey, m_valueName,
                               text.c_str());
}

}  // namespace Common
