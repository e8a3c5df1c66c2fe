#include "foundation/encrypted_pref.h"

#include "foundation/string_converter.h"

namespace Common {

void CEncryptedPrefString::Read() {
    try {
        std::string bytes;
        if (!ReadPreferenceBytes(PreferenceCompany().c_str(), PreferenceProduct().c_str(), m_subkey, m_valueName,
                                 bytes)) {
            m_value = m_default;
            return;
        }
        // A value that cannot be deciphered reads as the empty text.
        Tarnby::CP::CStringConverter converter(bytes, Tarnby::CP::kEnciphered);
        m_value = converter.Wide();
    } catch (...) {
        m_value.clear();
    }
}

bool CEncryptedPrefString::Store(const std::wstring& text) {
    std::string bytes;
    if (!text.empty()) {
        Tarnby::CP::CStringConverter converter(text, Tarnby::CP::kEnciphered);
        // An empty result here means enciphering failed: keep what is stored rather than erase it.
        if (!converter.ToNarrow(text, bytes) || bytes.empty()) return false;
    }
    return WritePreferenceBytes(PreferenceCompany().c_str(), PreferenceProduct().c_str(), m_subkey, m_valueName,
                                bytes);
}

}  // namespace Common
