/*
 * Turns the stored password between text and bytes. RunCipher derives an RC4 key from the pass
 * phrase through the platform's CryptoAPI and enciphers the raw UTF-16 bytes; Scramble and
 * Unscramble are the fallback. CheckCipherProvider sets a process-wide flag that EncipherText and
 * DecipherBytes read on every call, so it must run before them for the cipher to be used at all.
 * LoadCipherKeys is called again on each conversion, so a changed machine setting applies to the
 * next conversion.
 */
#include "foundation/cipher.h"

#include "foundation/preferences.h"
#include "platform/unique_handle.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace Tarnby::CP {
namespace {

constexpr char kDefaultPassPhrase[] = "Rf7#kLq2";
constexpr char kDefaultScrambleKey[] = "T9x!mQ4@zW2$vN8&pR6%";
constexpr wchar_t kCipherSettingsKey[] = L"Cipher";

// Stays false until CheckCipherProvider or SetCipherAvailable sets it, so conversions before the
// start-up check use the scramble; atomic so that reads and writes from different threads do not
// race.
std::atomic<bool> g_cipherAvailable{false};

// True only for exactly length characters, each from space (0x20) to tilde (0x7E).
bool IsPrintableAscii(const std::wstring& s, size_t length) {
    if (s.size() != length) return false;
    for (wchar_t c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// Only ReadCommonDefault is used on the reader, so the machine-wide value is what counts here. A
// missing value, one of another length or one with a non-printable character gives builtIn. The
// narrowing copy is exact because every character is below 0x7F.
std::string SettingOr(const wchar_t* name, size_t length, const char* builtIn) {
    std::wstring value;
    Common::CPrefString reader(kCipherSettingsKey, name, L"");
    if (reader.ReadCommonDefault(kCipherSettingsKey, name, nullptr, nullptr, value) &&
        IsPrintableAscii(value, length))
        return std::string(value.begin(), value.end());
    return builtIn;
}

// The RC4 key derived from the MD5 of the pass phrase's UTF-16LE bytes, as the base provider does it.
bool DeriveKey(HCRYPTPROV provider, const std::string& passPhrase, platform::unique_hcrypthash& hash,
               platform::unique_hcryptkey& key) {
    // Each character is widened to two bytes, low byte then zero, which is UTF-16LE for ASCII: a
    // phrase of 8 characters hashes 16 bytes.
    std::vector<BYTE> phrase;
    for (char c : passPhrase) {
        phrase.push_back(static_cast<BYTE>(c));
        phrase.push_back(0);
    }
    if (!::CryptCreateHash(provider, CALG_MD5, 0, 0, hash.put())) return false;
    if (!::CryptHashData(hash.get(), phrase.data(), static_cast<DWORD>(phrase.size()), 0)) return false;
    return ::CryptDeriveKey(provider, CALG_RC4, hash.get(), CRYPT_EXPORTABLE, key.put()) != FALSE;
}

enum class CipherOutcome { Done, Failed, NoProvider };

CipherOutcome RunCipher(bool encipher, const std::string& in, std::string& out) {
    platform::unique_hcryptprov provider;
    // A failure to acquire the default provider is reported as NoProvider, which both callers turn
    // into a plain failure instead of the scramble.
    if (!::CryptAcquireContextW(provider.put(), nullptr, nullptr, PROV_RSA_FULL, 0)) return CipherOutcome::NoProvider;
    platform::unique_hcrypthash hash;
    platform::unique_hcryptkey key;
    if (!DeriveKey(provider.get(), LoadCipherKeys().passPhrase, hash, key)) return CipherOutcome::Failed;

    DWORD length = static_cast<DWORD>(in.size());
    if (encipher) {
        DWORD needed = length;
        // The first call, with a null buffer, only asks for the size. RC4 is a stream cipher and
        // adds no padding, so this matches the input length; the buffer still takes the larger of
        // the two.
        if (!::CryptEncrypt(key.get(), 0, TRUE, 0, nullptr, &needed, 0)) return CipherOutcome::Failed;
        std::string buffer(std::max<DWORD>(needed, length), '\0');
        buffer.replace(0, in.size(), in);
        // length goes in as the plain size and comes back as the cipher size.
        if (!::CryptEncrypt(key.get(), 0, TRUE, 0, reinterpret_cast<BYTE*>(buffer.data()), &length,
                            static_cast<DWORD>(buffer.size())))
            return CipherOutcome::Failed;
        buffer.resize(length);
        out = std::move(buffer);
    } else {
        std::string buffer(in);
        // Deciphers in place; length comes back as the plain size.
        if (!::CryptDecrypt(key.get(), 0, TRUE, 0, reinterpret_cast<BYTE*>(buffer.data()), &length))
            return CipherOutcome::Failed;
        buffer.resize(length);
        out = std::move(buffer);
    }
    return CipherOutcome::Done;
}

}  // namespace

// Each setting falls back on its own, so a valid stored pass phrase can go with the built-in
// scramble key.
CipherKeys LoadCipherKeys() {
    return {SettingOr(L"Pass Phrase", 8, kDefaultPassPhrase), SettingOr(L"Scramble Key", 20, kDefaultScrambleKey)};
}

bool CheckCipherProvider() {
    platform::unique_hcryptprov provider;
    // Opens the default key container, creating it when absent. If both attempts fail, the cipher
    // is marked unavailable.
    if (!::CryptAcquireContextW(provider.put(), nullptr, MS_DEF_PROV_W, PROV_RSA_FULL, 0) &&
        !::CryptAcquireContextW(provider.put(), nullptr, MS_DEF_PROV_W, PROV_RSA_FULL, CRYPT_NEWKEYSET)) {
        SetCipherAvailable(false);
        return false;
    }
    // For each key pair, an existing key passes, a missing one (NTE_NO_KEY) is generated, and any
    // other error marks the cipher unavailable.
    for (DWORD spec : {DWORD{AT_SIGNATURE}, DWORD{AT_KEYEXCHANGE}}) {
        platform::unique_hcryptkey userKey;
        if (::CryptGetUserKey(provider.get(), spec, userKey.put())) continue;
        if (::GetLastError() != static_cast<DWORD>(NTE_NO_KEY)) {
            SetCipherAvailable(false);
            return false;
        }
        ::CryptGenKey(provider.get(), spec, 0, userKey.put());
    }
    SetCipherAvailable(true);
    return true;
}

bool CipherAvailable() noexcept { return g_cipherAvailable.load(); }
void SetCipherAvailable(bool available) noexcept { g_cipherAvailable.store(available); }

// Example with a 4-byte key k0..k3: the text "AB" becomes 'A'^k0, k1, 'B'^k2, k3. Only the low
// byte of a character is kept, so a character above 0xFF comes back as a different one. An empty
// key gives an empty result, which EncipherText reports as failure.
std::string Scramble(const std::wstring& text, const std::string& key) {
    std::string out;
    if (key.empty()) return out;
    out.reserve(text.size() * 2);
    size_t i = 0;
    for (wchar_t c : text) {
        out.push_back(static_cast<char>((c & 0xFF) ^ static_cast<unsigned char>(key[i])));
        i = (i + 1) % key.size();
        out.push_back(key[i]);
        i = (i + 1) % key.size();
    }
    return out;
}

// Reads each even byte and XORs it with the key byte at the matching position. The key index steps
// by two, as Scramble steps per character. The odd bytes are key bytes and are not checked.
bool Unscramble(const std::string& bytes, const std::string& key, std::wstring& text) {
    if (bytes.size() % 2 != 0 || key.empty()) return false;
    std::wstring out;
    out.reserve(bytes.size() / 2);
    size_t i = 0;
    for (size_t b = 0; b < bytes.size(); b += 2) {
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[b]) ^ static_cast<unsigned char>(key[i])));
        i = (i + 2) % key.size();
    }
    text = std::move(out);
    return true;
}

// Enciphers the text's raw UTF-16 bytes, two per character on Windows. Empty text gives empty
// bytes and success. A Failed cipher falls through to the scramble.
bool EncipherText(const std::wstring& text, std::string& bytes) {
    bytes.clear();
    if (text.empty()) return true;
    if (CipherAvailable()) {
        const std::string plain(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
        switch (RunCipher(true, plain, bytes)) {
        case CipherOutcome::Done: return !bytes.empty();
        // Falling back here would store bytes that the other components read with the cipher; failing
        // leaves the stored password as it was.
        case CipherOutcome::NoProvider: return false;
        case CipherOutcome::Failed: break;
        }
    }
    bytes = Scramble(text, LoadCipherKeys().scrambleKey);
    return !bytes.empty();
}

// A Done result with an odd byte count drops the last byte through the division. A Failed result
// tries Unscramble, which fails on an odd byte count.
bool DecipherBytes(const std::string& bytes, std::wstring& text) {
    text.clear();
    if (bytes.empty()) return true;
    if (CipherAvailable()) {
        std::string plain;
        switch (RunCipher(false, bytes, plain)) {
        case CipherOutcome::Done:
            text.assign(reinterpret_cast<const wchar_t*>(plain.data()), plain.size() / sizeof(wchar_t));
            return true;
        case CipherOutcome::NoProvider: return false;
        case CipherOutcome::Failed: break;
        }
    }
    return Unscramble(bytes, LoadCipherKeys().scrambleKey, text);
}

}  // namespace Tarnby::CP
