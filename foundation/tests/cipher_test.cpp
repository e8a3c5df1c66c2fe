/*
 * Tests the two password schemes behind kind 6 of the converter: the byte-wise scramble with its
 * fixed layout and the provider cipher. It also covers the process-wide choice between them and
 * the machine-wide registry settings that replace the built-in keys.
 */
#include "foundation/cipher.h"
#include "foundation/string_converter.h"
#include "tests/support/registry.h"

#include <gtest/gtest.h>

using namespace Tarnby::CP;

namespace {

const std::wstring kCipherKey = L"SOFTWARE\\Tarnby Software\\Refloom\\Common\\Cipher";

class CipherSettings : public testing::Test {
protected:
    // Clears the machine-wide cipher settings before and after each test, so LoadCipherKeys sees
    // only the built-in keys unless a test writes its own.
    void SetUp() override { testsupport::DeleteTree(HKEY_LOCAL_MACHINE, kCipherKey); }
    void TearDown() override {
        testsupport::DeleteTree(HKEY_LOCAL_MACHINE, kCipherKey);
        // Probes the provider again after each test, so a scheme forced off by
        // SetCipherAvailable(false) does not carry into the next test.
        CheckCipherProvider();
    }
};

}  // namespace

TEST(Scramble, LayoutKeepsEveryKeyByteAndRoundTripsLatin1) {
    const std::string key = LoadCipherKeys().scrambleKey;
    ASSERT_EQ(key.size(), 20u);
    // 11 characters walk past the end of the 20-byte key, so the wrap-around is covered.
    const std::wstring text = L"p\u00e4ss w\u00f6rd!";
    const std::string bytes = Scramble(text, key);
    ASSERT_EQ(bytes.size(), 2 * text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        SCOPED_TRACE(i);
        // Each character takes two bytes: its low byte XORed with the key byte at 2i, then the key
        // byte at 2i+1 unchanged; for i = 3, byte 6 is 's' XOR key[6] and byte 7 is key[7].
        EXPECT_EQ(static_cast<unsigned char>(bytes[2 * i]),
                  static_cast<unsigned char>((text[i] & 0xFF) ^ static_cast<unsigned char>(key[(2 * i) % 20])));
        EXPECT_EQ(bytes[2 * i + 1], key[(2 * i + 1) % 20]);
    }
    std::wstring back;
    ASSERT_TRUE(Unscramble(bytes, key, back));
    EXPECT_EQ(back, text);
}

TEST(Scramble, CharacterAboveFFKeepsOnlyItsLowByte) {
    const std::string key = LoadCipherKeys().scrambleKey;
    std::wstring back;
    // U+0141 keeps only its low byte 0x41, so it comes back as 'A'.
    ASSERT_TRUE(Unscramble(Scramble(L"a\u0141b", key), key, back));
    EXPECT_EQ(back, L"a\u0041b");
}

TEST(Scramble, OddByteCountFailsAndLeavesOutputAlone) {
    std::wstring out = L"sentinel";
    // Three bytes cannot form whole two-byte characters.
    EXPECT_FALSE(Unscramble("abc", LoadCipherKeys().scrambleKey, out));
    EXPECT_EQ(out, L"sentinel");
}

TEST(Cipher, ProviderIsAvailableUnderThisPlatform) { EXPECT_TRUE(CheckCipherProvider()); }

TEST(Cipher, RoundTripKeepsByteCountAndHidesText) {
    ASSERT_TRUE(CheckCipherProvider());
    const std::wstring password = L"s3cr\u00e9t \u4e2d!";
    std::string bytes;
    ASSERT_TRUE(EncipherText(password, bytes));
    EXPECT_EQ(bytes.size(), password.size() * 2);
    // The cipher bytes match the UTF-16 byte count but are neither the plain UTF-16 bytes nor the
    // scramble output.
    EXPECT_NE(bytes, std::string(reinterpret_cast<const char*>(password.data()), password.size() * 2));
    EXPECT_NE(bytes, Scramble(password, LoadCipherKeys().scrambleKey));
    std::wstring back;
    ASSERT_TRUE(DecipherBytes(bytes, back));
    EXPECT_EQ(back, password);

    // Kind 6 of the converter is the same pair of operations.
    CStringConverter toBytes(password, kEnciphered);
    EXPECT_EQ(toBytes.Narrow(), bytes);
    CStringConverter toText(bytes, kEnciphered);
    EXPECT_EQ(toText.Wide(), password);
}

TEST(Cipher, SchemeFollowsTheProcessChoice) {
    SetCipherAvailable(false);
    std::string bytes;
    ASSERT_TRUE(EncipherText(L"abc", bytes));
    // With the provider off, EncipherText falls back to the scramble under the loaded scramble
    // key.
    EXPECT_EQ(bytes, Scramble(L"abc", LoadCipherKeys().scrambleKey));
    // A 3-byte value cannot be unscrambled: the password reads as the empty text.
    CStringConverter odd(std::string("\x01\x02\x03"), kEnciphered);
    EXPECT_EQ(odd.Wide(), L"");
    CheckCipherProvider();
}

TEST_F(CipherSettings, MachineWideSettingsReplaceTheBuiltInKeys) {
    const CipherKeys builtIn = LoadCipherKeys();
    const std::wstring scramble = L"ABCDEFGHIJKLMNOPQRST";
    // The terminator is stored on purpose; the loaded key still comes out as the 20 letters alone.
    testsupport::WriteRawText(HKEY_LOCAL_MACHINE, kCipherKey, L"Scramble Key", REG_SZ, scramble + L'\0');
    testsupport::WriteRawText(HKEY_LOCAL_MACHINE, kCipherKey, L"Pass Phrase", REG_SZ, L"12345678");
    CipherKeys set = LoadCipherKeys();
    EXPECT_EQ(set.scrambleKey, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(set.passPhrase, "12345678");

    // A setting of the wrong length is ignored rather than used to store unreadable passwords.
    testsupport::WriteRawText(HKEY_LOCAL_MACHINE, kCipherKey, L"Pass Phrase", REG_SZ, L"short");
    EXPECT_EQ(LoadCipherKeys().passPhrase, builtIn.passPhrase);

    // Another pass phrase gives other cipher bytes.
    testsupport::WriteRawText(HKEY_LOCAL_MACHINE, kCipherKey, L"Pass Phrase", REG_SZ, L"12345678");
    ASSERT_TRUE(CheckCipherProvider());
    std::string withSetting, withBuiltIn;
    ASSERT_TRUE(EncipherText(L"password", withSetting));
    // Deleting the settings between the two calls changes the bytes, so the keys are looked up
    // again on each call rather than kept.
    testsupport::DeleteTree(HKEY_LOCAL_MACHINE, kCipherKey);
    ASSERT_TRUE(EncipherText(L"password", withBuiltIn));
    EXPECT_NE(withSetting, withBuiltIn);
}
