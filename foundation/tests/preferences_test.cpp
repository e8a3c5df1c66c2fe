/*
 * Tests the per-user preference store against the real registry. It covers how root names, key
 * creation and stored value types shape what CPrefString reads, and when it writes and reads
 * again. The free store functions, the machine-wide common defaults and the enciphered preference
 * under both the cipher and the scramble scheme are tested as well. Each test starts from a
 * deleted test company tree with the root names set.
 */
#include "foundation/cipher.h"
#include "foundation/encrypted_pref.h"
#include "foundation/preferences.h"
#include "tests/support/registry.h"

#include <gtest/gtest.h>

using testsupport::ReadRaw;
using testsupport::WriteRaw;
using testsupport::WriteRawText;

namespace {

// A company of its own keeps the tests away from the product's real values.
const wchar_t kCompany[] = L"Tarnby Test Co";
const wchar_t kProduct[] = L"Refloom";
const wchar_t kSubkey[] = L"Plugins\\WebServices";
// kKeyPath is where kSubkey lands under HKCU, software\company\product\subkey, so tests can check
// the stored values directly.
const std::wstring kCompanyPath = std::wstring(L"software\\") + kCompany;
const std::wstring kKeyPath = kCompanyPath + L"\\Refloom\\Plugins\\WebServices";

class Preferences : public testing::Test {
protected:
    void SetUp() override {
        testsupport::DeleteTree(HKEY_CURRENT_USER, kCompanyPath);
        // The names are set again for each test because one test clears them to empty names.
        Common::SetPreferenceRoot(kCompany, kProduct);
    }
    void TearDown() override {
        testsupport::DeleteTree(HKEY_CURRENT_USER, kCompanyPath);
        Tarnby::CP::CheckCipherProvider();
    }
};

}  // namespace

TEST_F(Preferences, NothingIsOpenedBeforeTheRootNamesAreSet) {
    // Empty names count as not set: the default comes back and no key is made.
    Common::SetPreferenceRoot(L"", L"");
    Common::CPrefString pref(kSubkey, L"Server Address", L"the default");
    EXPECT_STREQ(pref.GetValue(), L"the default");
    EXPECT_FALSE(testsupport::KeyExists(HKEY_CURRENT_USER, kCompanyPath));
}

TEST_F(Preferences, ReadingCreatesTheKeyPathEvenForAMissingValue) {
    Common::CPrefString pref(kSubkey, L"Server Address", L"the default");
    EXPECT_STREQ(pref.GetValue(), L"the default");
    // The read alone creates the whole key path under HKCU, even though no value is there.
    EXPECT_TRUE(testsupport::KeyExists(HKEY_CURRENT_USER, kKeyPath));
}

struct StoredCase {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
    std::wstring expected;
};

class PlainRead : public Preferences, public testing::WithParamInterface<StoredCase> {};

TEST_P(PlainRead, ReadsStoredForm) {
    const StoredCase& c = GetParam();
    // Writes the raw bytes with the given type, so the read path is checked against each stored
    // form.
    WriteRaw(HKEY_CURRENT_USER, kKeyPath, L"Value", c.type, c.data.data(), c.data.size());
    Common::CPrefString pref(kSubkey, L"Value", L"DEFAULT");
    EXPECT_EQ(std::wstring(pref.GetValue()), c.expected);
}

// Reading ignores the stored type. A multi-string, a plain string with or without terminator and a
// binary value all read as text cut at the first zero. A value that is present but empty reads as
// "", while an odd byte count cannot hold whole characters and gives the default.
INSTANTIATE_TEST_SUITE_P(
    StoredForms, PlainRead,
    testing::Values(
        StoredCase{"multi_string_as_written", REG_MULTI_SZ, testsupport::Bytes(std::wstring(L"abc\0\0", 5)), L"abc"},
        StoredCase{"plain_string_with_terminator", REG_SZ, testsupport::Bytes(std::wstring(L"abc\0", 4)), L"abc"},
        StoredCase{"plain_string_without_terminator", REG_SZ, testsupport::Bytes(L"abc"), L"abc"},
        StoredCase{"binary_type_read_as_text", REG_BINARY, testsupport::Bytes(L"xy"), L"xy"},
        StoredCase{"zero_inside_cuts_text", REG_SZ, testsupport::Bytes(std::wstring(L"ab\0cd", 5)), L"ab"},
        StoredCase{"present_but_empty", REG_SZ, {}, L""},
        StoredCase{"odd_byte_count_unreadable", REG_BINARY, {'a', 0, 'b', 0, 'c', 0, 'd'}, L"DEFAULT"}),
    [](const testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

TEST_F(Preferences, EmptyValueIsReadAgainOnEveryAccess) {
    WriteRaw(HKEY_CURRENT_USER, kKeyPath, L"Value", REG_SZ, "", 0);
    Common::CPrefString pref(kSubkey, L"Value", L"DEFAULT");
    // An empty held value counts as not yet read, so the next GetValue goes to the registry again.
    EXPECT_STREQ(pref.GetValue(), L"");
    WriteRawText(HKEY_CURRENT_USER, kKeyPath, L"Value", REG_SZ, L"later");
    EXPECT_STREQ(pref.GetValue(), L"later");
    // A value once held is not read again.
    WriteRawText(HKEY_CURRENT_USER, kKeyPath, L"Value", REG_SZ, L"changed");
    EXPECT_STREQ(pref.GetValue(), L"later");
}

TEST_F(Preferences, SetValueWritesOnlyChangesAndAsMultiString) {
    WriteRawText(HKEY_CURRENT_USER, kKeyPath, L"Value", REG_SZ, L"same");
    Common::CPrefString pref(kSubkey, L"Value", L"");
    // The text equals what is held, so nothing is written and the value keeps the REG_SZ type the
    // test stored.
    pref.SetValue(L"same");
    EXPECT_EQ(ReadRaw(HKEY_CURRENT_USER, kKeyPath, L"Value")->type, static_cast<DWORD>(REG_SZ));

    pref.SetValue(L"new");
    auto raw = ReadRaw(HKEY_CURRENT_USER, kKeyPath, L"Value");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->type, static_cast<DWORD>(REG_MULTI_SZ));
    // A write stores a multi-string: the text, its terminator and the closing terminator of the
    // list.
    EXPECT_EQ(raw->data, testsupport::Bytes(std::wstring(L"new\0\0", 5)));
    EXPECT_STREQ(Common::CPrefString(kSubkey, L"Value", L"").GetValue(), L"new");
}

TEST_F(Preferences, StoreOperationsLeaveOutputsAloneOnFailure) {
    std::wstring text = L"sentinel";
    std::string bytes = "sentinel";
    EXPECT_FALSE(Common::ReadPreferenceText(kCompany, kProduct, kSubkey, L"Missing", text));
    EXPECT_FALSE(Common::ReadPreferenceBytes(kCompany, kProduct, kSubkey, L"Missing", bytes));
    // An empty company name fails just as a missing value does, and the outputs keep their
    // sentinels.
    EXPECT_FALSE(Common::ReadPreferenceText(L"", kProduct, kSubkey, L"Missing", text));
    EXPECT_EQ(text, L"sentinel");
    EXPECT_EQ(bytes, "sentinel");

    ASSERT_TRUE(Common::WritePreferenceText(kCompany, kProduct, kSubkey, L"Gone", L"x"));
    ASSERT_TRUE(Common::WritePreferenceText(kCompany, kProduct, kSubkey, L"Gone", nullptr));
    EXPECT_FALSE(ReadRaw(HKEY_CURRENT_USER, kKeyPath, L"Gone"));

    ASSERT_TRUE(Common::DeletePreferenceKey(kCompany, kProduct, kSubkey));
    EXPECT_FALSE(testsupport::KeyExists(HKEY_CURRENT_USER, kKeyPath));
}

TEST_F(Preferences, CommonDefaultComesFromTheMachineKeyAndCreatesNothing) {
    const std::wstring common = L"SOFTWARE\\Tarnby Software\\Refloom\\Common\\TestDefaults";
    testsupport::DeleteTree(HKEY_LOCAL_MACHINE, common);
    // The value holds a zero in the middle, and only "alpha" before it is returned.
    WriteRawText(HKEY_LOCAL_MACHINE, common, L"A", REG_SZ, std::wstring(L"alpha\0tail", 10));
    WriteRawText(HKEY_LOCAL_MACHINE, common, L"B", REG_SZ, L"beta");

    Common::CPrefString pref(L"Unused", L"Unused", L"");
    std::wstring out = L"sentinel";
    EXPECT_TRUE(pref.ReadCommonDefault(L"TestDefaults", L"A", nullptr, nullptr, out));
    EXPECT_EQ(out, L"alpha");
    // The A lookup finds no key under Elsewhere; B is found there and gives the result.
    EXPECT_TRUE(pref.ReadCommonDefault(L"Elsewhere", L"A", L"TestDefaults", L"B", out));
    EXPECT_EQ(out, L"beta");
    EXPECT_FALSE(pref.ReadCommonDefault(L"NoSuchKey", L"A", nullptr, nullptr, out));
    EXPECT_EQ(out, L"");
    EXPECT_FALSE(testsupport::KeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarnby Software\\Refloom\\Common\\NoSuchKey"));
    testsupport::DeleteTree(HKEY_LOCAL_MACHINE, common);
}

class EncryptedPreference : public Preferences, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        Preferences::SetUp();
        // A true parameter runs with the provider cipher, which must be available; false forces
        // the scramble scheme for the process.
        if (GetParam())
            ASSERT_TRUE(Tarnby::CP::CheckCipherProvider());
        else
            Tarnby::CP::SetCipherAvailable(false);
    }
};

TEST_P(EncryptedPreference, StoresCipherBytesAndReadsThemBack) {
    const std::wstring password = L"p\u00e4ss\u00e9 word";
    Common::CEncryptedPrefString pref(kSubkey, L"User Password", L"");
    pref.SetValue(password.c_str());
    auto raw = ReadRaw(HKEY_CURRENT_USER, kKeyPath, L"User Password");
    ASSERT_TRUE(raw);
    // Under both schemes the enciphered form is stored as binary, two bytes per character, and
    // differs from the plain UTF-16 bytes.
    EXPECT_EQ(raw->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(raw->data.size(), password.size() * 2);
    EXPECT_NE(raw->data, testsupport::Bytes(password));

    Common::CEncryptedPrefString again(kSubkey, L"User Password", L"");
    EXPECT_EQ(std::wstring(again.GetValue()), password);
}

TEST_P(EncryptedPreference, EmptyPasswordIsAZeroLengthBinaryValue) {
    Common::CEncryptedPrefString pref(kSubkey, L"User Password", L"");
    pref.SetValue(L"x");
    // Changing to the empty text writes a zero-length binary value rather than deleting it, and
    // reading it back gives "" rather than the default.
    pref.SetValue(L"");
    auto raw = ReadRaw(HKEY_CURRENT_USER, kKeyPath, L"User Password");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->type, static_cast<DWORD>(REG_BINARY));
    EXPECT_TRUE(raw->data.empty());
    EXPECT_STREQ(Common::CEncryptedPrefString(kSubkey, L"User Password", L"DEFAULT").GetValue(), L"");
}

TEST_P(EncryptedPreference, MissingValueGivesTheDefault) {
    EXPECT_STREQ(Common::CEncryptedPrefString(kSubkey, L"User Password", L"DEFAULT").GetValue(), L"DEFAULT");
}

INSTANTIATE_TEST_SUITE_P(Schemes, EncryptedPreference, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "cipher" : "scramble";
                         });

TEST_F(Preferences, UnscramblableValueReadsAsEmptyNotDefault) {
    Tarnby::CP::SetCipherAvailable(false);
    WriteRaw(HKEY_CURRENT_USER, kKeyPath, L"User Password", REG_BINARY, "\x01\x02\x03", 3);
    // A plain preference with an odd byte count gives its default, but an enciphered value that
    // cannot be unscrambled reads as the empty text.
    EXPECT_STREQ(Common::CEncryptedPrefString(kSubkey, L"User Password", L"DEFAULT").GetValue(), L"");
}
