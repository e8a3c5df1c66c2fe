/*
 * Tests the registry helpers against the live registry: shared session settings under
 * HKEY_CURRENT_USER and the read-only plug-in options under HKEY_LOCAL_MACHINE, plus one load of
 * the account settings record. Each fixture deletes its whole key tree before and after every
 * test, so each case starts with no keys and leaves none behind. Raw reads and writes from the
 * test support library check the stored types and bytes without going through the helpers under
 * test. The account settings test runs outside any fixture because the record is loaded only once
 * per process.
 */
#include "foundation/cipher.h"
#include "foundation/encrypted_pref.h"
#include "ieplug/settings/account_settings.h"
#include "ieplug/settings/registry_helpers.h"
#include "product_settings.h"
#include "tests/support/registry.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// These two paths must match the keys the helpers use, because the fixtures delete exactly these
// trees.
const std::wstring kSharedPath = L"SOFTWARE\\Tarnby Software\\Refloom Web\\Shared";
const std::wstring kOptionsPath = L"SOFTWARE\\Tarnby Software\\Refloom Web\\IE Plugin";

class SharedSettings : public testing::Test {
protected:
    // Deleting in SetUp as well as TearDown means a run that crashed earlier cannot leave keys
    // that change the next result.
    void SetUp() override { testsupport::DeleteTree(HKEY_CURRENT_USER, kSharedPath); }
    void TearDown() override { testsupport::DeleteTree(HKEY_CURRENT_USER, kSharedPath); }
};

class PluginOptions : public testing::Test {
protected:
    // Same pattern for the machine-wide options; the test then writes the option values itself
    // through raw writes.
    void SetUp() override { testsupport::DeleteTree(HKEY_LOCAL_MACHINE, kOptionsPath); }
    void TearDown() override { testsupport::DeleteTree(HKEY_LOCAL_MACHINE, kOptionsPath); }
};

}  // namespace

// Each flag goes through a full cycle: written as empty text, checked raw, deleted, and then the
// key itself must be gone, not just its value.
TEST_F(SharedSettings, FlagsAreKeysWithAnEmptyTextAndGoAgain) {
    for (const wchar_t* flag : {L"Refresh Disabled", L"Timeout Disabled", L"Show Picker"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(flag)));
        ASSERT_TRUE(WriteSharedString(flag, L""));
        // A null value name reads the key's default value, which is where every shared setting
        // keeps its data.
        auto raw = testsupport::ReadRaw(HKEY_CURRENT_USER, SharedSettingKey(flag), nullptr);
        ASSERT_TRUE(raw);
        EXPECT_EQ(raw->type, static_cast<DWORD>(REG_SZ));
        // No data bytes at all shows that empty text is stored without a terminator.
        EXPECT_TRUE(raw->data.empty());
        ASSERT_TRUE(DeleteSharedSetting(flag));
        EXPECT_FALSE(testsupport::KeyExists(HKEY_CURRENT_USER, SharedSettingKey(flag)));
    }
}

TEST_F(SharedSettings, TextAndNumbersReadBackAsStored) {
    // The helper writes the characters alone; the registry itself adds the terminator when the
    // caller's buffer has one right after the data (Windows does the same), so only the text is checked.
    ASSERT_TRUE(WriteSharedString(L"Annotation Path", L"C:\\Notes"));
    auto raw = testsupport::ReadRaw(HKEY_CURRENT_USER, SharedSettingKey(L"Annotation Path"), nullptr);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->type, static_cast<DWORD>(REG_SZ));
    std::wstring text;
    // Reading back through ReadRegString with a null value name checks the same default value that
    // the write used.
    ASSERT_TRUE(ReadRegString(HKEY_CURRENT_USER, SharedSettingKey(L"Annotation Path").c_str(), nullptr, text));
    EXPECT_EQ(text, L"C:\\Notes");

    ASSERT_TRUE(WriteSharedNumber(L"Timeout", 90));
    DWORD number = 0;
    ASSERT_TRUE(ReadRegNumber(HKEY_CURRENT_USER, SharedSettingKey(L"Timeout").c_str(), nullptr, number));
    EXPECT_EQ(number, 90u);
}

// The stored time must lie between two std::time readings taken around the call, both cast to 32
// bits the same way the helper stores them.
TEST_F(SharedSettings, RecordTimeWritesSecondsSince1970) {
    const DWORD before = static_cast<DWORD>(std::time(nullptr));
    ASSERT_TRUE(RecordLastAction());
    const DWORD after = static_cast<DWORD>(std::time(nullptr));
    DWORD stored = 0;
    ASSERT_TRUE(ReadRegNumber(HKEY_CURRENT_USER, SharedSettingKey(L"Last Action").c_str(), nullptr, stored));
    EXPECT_GE(stored, before);
    EXPECT_LE(stored, after);
}

// Every name in kSharedSettingNames is written first, so the test fails if ClearSharedSettings
// skips any one of them.
TEST_F(SharedSettings, ClearLeavesNoneOfTheSevenBehind) {
    for (const wchar_t* name : kSharedSettingNames) ASSERT_TRUE(WriteSharedString(name, L"x"));
    ClearSharedSettings();
    for (const wchar_t* name : kSharedSettingNames) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        EXPECT_FALSE(testsupport::KeyExists(HKEY_CURRENT_USER, SharedSettingKey(name)));
    }
}

// Both options are read as numbers that count as on only when the value is present, is REG_DWORD
// and is non-zero; the large case checks that a value with only the high bit set still counts as
// on.
TEST_F(PluginOptions, NumbersAreOnOnlyWhenReadableAndNonZero) {
    const struct {
        const char* name;
        DWORD type;
        DWORD value;
        bool expected;
    } cases[] = {
        {"missing", REG_NONE, 0, false},
        {"zero", REG_DWORD, 0, false},
        {"one", REG_DWORD, 1, true},
        {"large", REG_DWORD, 0x80000000u, true},
        {"wrong_type", REG_SZ, 0x31, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tree is cleared inside the loop so that one case's values cannot carry over into the
        // next.
        testsupport::DeleteTree(HKEY_LOCAL_MACHINE, kOptionsPath);
        // REG_NONE marks the missing case, for which nothing is written.
        if (c.type != REG_NONE) {
            // The wrong_type case writes the same four bytes tagged as REG_SZ, and a number read
            // must then fail.
            testsupport::WriteRaw(HKEY_LOCAL_MACHINE, kOptionsPath, L"Disable annotations", c.type, &c.value,
                                  sizeof(c.value));
            testsupport::WriteRaw(HKEY_LOCAL_MACHINE, kOptionsPath, L"Delete annotations between sessions", c.type,
                                  &c.value, sizeof(c.value));
        }
        EXPECT_EQ(AnnotationsDisabled(), c.expected);
        EXPECT_EQ(DeleteAnnotationsBetweenSessions(), c.expected);
    }
}

// 259 characters plus the terminator make 520 bytes and must fit; 260 plus the terminator make 522
// bytes and must fail.
TEST_F(PluginOptions, AnnotationDirectoryFitsIn520Bytes) {
    const std::wstring fits(259, L'd');
    testsupport::WriteRawText(HKEY_LOCAL_MACHINE, kOptionsPath, L"Annotation directory", REG_SZ, fits + L'\0');
    std::wstring dir;
    EXPECT_TRUE(GetAnnotationDirectory(dir));
    EXPECT_EQ(dir, fits);

    const std::wstring tooLong(260, L'd');
    testsupport::WriteRawText(HKEY_LOCAL_MACHINE, kOptionsPath, L"Annotation directory", REG_SZ,
                              tooLong + L'\0');
    // The sentinel shows that a failed read clears the output instead of leaving the old text in
    // place.
    dir = L"sentinel";
    EXPECT_FALSE(GetAnnotationDirectory(dir));
    EXPECT_EQ(dir, L"");
}

// The record is loaded once per process, so its cases run in their own test programs' order here:
// this is the only test that loads it.
TEST(AccountSettingsLoad, EmptyServerAddressGivesTheBuiltInDefaultAndCredentialsAreRead) {
    // Lower-case "software" still names the same key, because registry key names are matched
    // without regard to case.
    const std::wstring group = L"software\\Tarnby Software\\Refloom\\Plugins\\WebServices";
    testsupport::DeleteTree(HKEY_CURRENT_USER, group);
    Common::SetPreferenceRoot(L"Tarnby Software", L"Refloom");
    Tarnby::CP::CheckCipherProvider();
    // A zero-byte REG_SZ server address is the case under test: an empty address must give the
    // built-in default server.
    testsupport::WriteRaw(HKEY_CURRENT_USER, group, L"Server Address", REG_SZ, "", 0);
    Common::CPrefString(L"Plugins\\WebServices", L"Email Address", L"").SetValue(L"ann@example.org");
    Common::CEncryptedPrefString(L"Plugins\\WebServices", L"User Password", L"").SetValue(L"s\u00e9cret");

    // The application URL is expected to equal the default server address too, and the password
    // set through the encrypted preference must read back as plain text.
    EXPECT_TRUE(LoadAccountSettings());
    const AccountSettings& a = CurrentAccountSettings();
    EXPECT_EQ(a.serverAddress, REFLOOM_PLUGIN_DEFAULT_SERVER_W);
    EXPECT_EQ(a.applicationUrl, REFLOOM_PLUGIN_DEFAULT_SERVER_W);
    EXPECT_EQ(a.emailAddress, L"ann@example.org");
    EXPECT_EQ(a.password, L"s\u00e9cret");
    EXPECT_TRUE(a.loaded);

    // Later changes in the store reach the record only at the next process start.
    Common::CPrefString(L"Plugins\\WebServices", L"Server Address", L"").SetValue(L"http://other/pqserver");
    // The second load returns true but leaves the record as it was, so the address written just
    // before it is not picked up.
    EXPECT_TRUE(LoadAccountSettings());
    EXPECT_EQ(CurrentAccountSettings().serverAddress, REFLOOM_PLUGIN_DEFAULT_SERVER_W);
    // Clean up by hand, since this test has no fixture to do it.
    testsupport::DeleteTree(HKEY_CURRENT_USER, group);
}
