// Small per-user text values of the product in the registry: one object per value, which knows where
// the value lives, its default and what it currently holds. Reads and writes go straight to the
// registry with no shared cache, so a value that one component stores is what the next read sees.
#pragma once

#include <string>

namespace Common {

// The company and product names below HKCU\software. Until they are set no key is opened and every
// read gives its default.
void SetPreferenceRoot(const wchar_t* company, const wchar_t* product);

class CPreferenceBase {
public:
    virtual void Read() = 0;
    virtual void ReadIfEmpty() = 0;
    // Looks a value up in HKLM\SOFTWARE\Tarnby Software\Refloom\Common\<subkey>; B overrides A where
    // given. Creates nothing; empties the output first; gives whether a value was read.
    virtual bool ReadCommonDefault(const wchar_t* subkeyA, const wchar_t* nameA, const wchar_t* subkeyB,
                                   const wchar_t* nameB, std::wstring& out) = 0;
    virtual void SetDefault(const wchar_t* text) = 0;
    virtual ~CPreferenceBase() = default;
};

class CPrefString : public CPreferenceBase {
public:
    // The two names are not copied: they must be literals or otherwise outlive the object.
    CPrefString(const wchar_t* subkey, const wchar_t* valueName, const wchar_t* defaultText);

    void Read() override;
    void ReadIfEmpty() override;
    bool ReadCommonDefault(const wchar_t* subkeyA, const wchar_t* nameA, const wchar_t* subkeyB,
                           const wchar_t* nameB, std::wstring& out) override;
    void SetDefault(const wchar_t* text) override;

    // Valid until the object changes.
    const wchar_t* GetValue();
    // Writes at once, and only when the text differs from what is held; the write's outcome is not
    // reported.
    void SetValue(const wchar_t* text);

protected:
    // The stored form of the class; gives whether the registry was written.
    virtual bool Store(const std::wstring& text);

    const wchar_t* m_subkey;
    const wchar_t* m_valueName;
    std::wstring m_default;
    std::wstring m_value;
};

// The lower-level store: company \ product \ subkey under HKCU\software, created on the way. Each gives
// true on success; read functions leave their output untouched on failure.
bool ReadPreferenceText(const wchar_t* company, const wchar_t* product, const wchar_t* subkey,
                        const wchar_t* valueName, std::wstring& text);
bool ReadPreferenceBytes(const wchar_t* company, const wchar_t* product, const wchar_t* subkey,
                         const wchar_t* valueName, std::string& bytes);
// A null text deletes the value instead.
bool WritePreferenceText(const wchar_t* company, const wchar_t* product, const wchar_t* subkey,
                         const wchar_t* valueName, const wchar_t* text);
bool WritePreferenceBytes(const wchar_t* company, const wchar_t* product, const wchar_t* subkey,
                          const wchar_t* valueName, const std::string& bytes);
// Deletes the subkey (below the product key) itself.
bool DeletePreferenceKey(const wchar_t* company, const wchar_t* product, const wchar_t* subkey);

// The root names as set, empty when not set.
const std::wstring& PreferenceCompany();
const std::wstring& PreferenceProduct();

}  // namespace Common
