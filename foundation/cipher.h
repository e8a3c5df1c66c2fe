// How the stored password becomes bytes and back. The platform's RC4 stream cipher is used when the
// base cryptographic provider works on this machine; a simple scramble is the fallback. The choice is
// made once per process at start-up and holds for every conversion of the process, because the stored
// bytes carry no mark of the scheme that made them.
//
// The pass phrase and scramble key are product settings: built-in values that an administrator may
// replace machine-wide (HKLM\SOFTWARE\Tarnby Software\Refloom\Common\Cipher, "Pass Phrase" and
// "Scramble Key"). Every component reads the same place, so a value that one stores the others read.
#pragma once

#include <string>

namespace Tarnby::CP {

struct CipherKeys {
    std::string passPhrase;   // 8 printable ASCII characters
    std::string scrambleKey;  // 20 printable ASCII characters
};

// The built-in keys, replaced by the machine-wide settings when those are present and well-formed.
CipherKeys LoadCipherKeys();

// The start-up check of the provider; sets the process's choice of scheme and gives it.
bool CheckCipherProvider();
bool CipherAvailable() noexcept;
void SetCipherAvailable(bool available) noexcept;

// Kind 6 of the text converter. Both leave the output empty on failure.
bool EncipherText(const std::wstring& text, std::string& bytes);
bool DecipherBytes(const std::string& bytes, std::wstring& text);

// The fallback scheme on its own (two bytes per character: the low byte XOR a key byte, then the next
// key byte). Unscramble fails on an odd byte count.
std::string Scramble(const std::wstring& text, const std::string& key);
bool Unscramble(const std::string& bytes, const std::string& key, std::wstring& text);

}  // namespace Tarnby::CP
