// The user's password as a preference: stored as cipher bytes in a binary value, held in the clear
// only in memory.
#pragma once

#include "foundation/preferences.h"

namespace Common {

class CEncryptedPrefString : public CPrefString {
public:
    using CPrefString::CPrefString;

    // The stored bytes are deciphered; no cut at a zero character. The default only when the bytes
    // cannot be read at all.
    void Read() override;

protected:
    bool Store(const std::wstring& text) override;
};

}  // namespace Common
