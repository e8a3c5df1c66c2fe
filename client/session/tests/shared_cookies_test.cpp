// The store against Wine's real registry, named mutex and WinINet cookie store. Nothing else in this
// program holds "RefloomWebMutex", so an object attached here is alone unless the test keeps another one.
#include "client/session/shared_cookies.h"
#include "foundation/preferences.h"
#include "ieplug/settings/registry_helpers.h"
#include "tests/support/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Variant = CSharedCookies::Variant;

// The record's key: its default value holds the record text that StoredRecord and PlantRecord read
// and write.
const std::wstring kSessionKey = L"Software\\Tarnby Software\\Refloom\\Plugins\\WebServices\\Shared\\Session";
// Deleted by Clean before and after every test, together with the record and options keys.
const std::wstring kSharedPath = L"SOFTWARE\\Tarnby Software\\Refloom Web\\Shared";
// Options are read from the local-machine hive; SetOption and the annotation-directory case write
// here.
const std::wstring kOptionsPath = L"SOFTWARE\\Tarnby Software\\Refloom Web\\IE Plugin";
// The Environment writes the plug-in's server address under this key, so a Plugin-variant store
// works with kPluginUrl.
const std::wstring kAccountGroup = L"Software\\Tarnby Software\\Refloom\\Plugins\\WebServices";
// The plug-in's server address in this program (the account record is loaded once per process), and
// the cookies of another page of the same site: every cookie is stored for the whole site.
const std::wstring kPluginUrl = L"http://plugin.session.test/pqserver";
const std::wstring kPluginSiteUrl = L"http://plugin.session.test/elsewhere/page";

// The export helper's cookie URL can differ per case, so its cases never see each other's cookies.
std::wstring FreshHelperUrl() {
    // Each call gives a new host ("helper1", "helper2", ...). This matters because Clean only
    // forgets the cookies of kPluginUrl, so helper cookies from earlier cases would otherwise
    // still be visible.
    static int counter = 0;
    return L"http://helper" + std::to_wstring(++counter) + L".session.test/";
}

struct Environment : testing::Environment {
    // Runs once before any test: it sets the preference root and stores the server address before
    // any store object loads the account record.
    void SetUp() override {
        Common::SetPreferenceRoot(L"Tarnby Software", L"Refloom");
        testsupport::WriteRawText(HKEY_CURRENT_USER, kAccountGroup, L"Server Address", REG_SZ, kPluginUrl);
    }
    void TearDown() override { testsupport::DeleteTree(HKEY_CURRENT_USER, kAccountGroup); }
};
// Registered during static initialisation so gtest runs it before the first test; gtest takes
// ownership of the object.
testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new Environment);

// Reads the cookie header WinINet gives for url and splits it at ';', trimming leading spaces,
// into a name-to-value map. A cookie with no '=' maps to an empty value, and a repeated name keeps
// its last value. A failed read, as when the URL has no cookies, gives an empty map.
std::map<std::wstring, std::wstring> CookiesOf(const std::wstring& url) {
    std::vector<wchar_t> buffer(8192, L'\0');
    DWORD size = static_cast<DWORD>(buffer.size());
    std::map<std::wstring, std::wstring> cookies;
    if (!::InternetGetCookieW(url.c_str(), nullptr, buffer.data(), &size)) return cookies;
    std::wstring list = buffer.data();
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(L';', start);
        if (end == std::wstring::npos) end = list.size();
        std::wstring item = list.substr(start, end - start);
        start = end + 1;
        while (!item.empty() && item.front() == L' ') item.erase(0, 1);
        if (item.empty()) continue;
        const size_t equals = item.find(L'=');
        if (equals == std::wstring::npos) cookies[item] = L"";
        else cookies[item.substr(0, equals)] = item.substr(equals + 1);
    }
    return cookies;
}

void SetCookie(const std::wstring& url, const wchar_t* name, const std::wstring& value) {
    // path=/ makes the cookie visible on every page of the host, which is how the Import test
    // expects the record's cookies to be applied.
    ASSERT_TRUE(::InternetSetCookieW(url.c_str(), name, (value + L";path=/").c_str()));
}

// Session cookies cannot be removed from the process's store; an expiry in the past does it.
void ForgetCookies(const std::wstring& url) {
    for (const auto& cookie : CookiesOf(url))
        ::InternetSetCookieW(url.c_str(), cookie.first.c_str(), L"x; expires=Thu, 01-Jan-1970 00:00:01 GMT; path=/");
}

// Returns the default value of the record key as UTF-16 text, dropping one stored terminator if
// present, or nullopt when the value is missing. Comparing nullopt with a string fails, so tests
// that expect a record also catch one that was deleted.
std::optional<std::wstring> StoredRecord() {
    auto raw = testsupport::ReadRaw(HKEY_CURRENT_USER, kSessionKey, nullptr);
    if (!raw) return std::nullopt;
    // Dividing by sizeof(wchar_t) discards a dangling odd byte.
    std::wstring text(reinterpret_cast<const wchar_t*>(raw->data.data()), raw->data.size() / sizeof(wchar_t));
    if (!text.empty() && text.back() == L'\0') text.pop_back();
    return text;
}

// Stands in for a record written by another process: it goes straight to the registry without any
// store object.
void PlantRecord(const std::wstring& text) {
    testsupport::WriteRawText(HKEY_CURRENT_USER, kSessionKey, nullptr, REG_SZ, text);
}

bool SettingExists(const wchar_t* name) {
    return testsupport::KeyExists(HKEY_CURRENT_USER, SharedSettingKey(name));
}

// Gives nullopt when the number cannot be read, so tests can expect "absent" as a value.
std::optional<DWORD> SettingNumber(const wchar_t* name) {
    DWORD number = 0;
    if (!ReadRegNumber(HKEY_CURRENT_USER, SharedSettingKey(name).c_str(), nullptr, number)) return std::nullopt;
    return number;
}

void SetOption(const wchar_t* name, DWORD value) {
    testsupport::WriteRaw(HKEY_LOCAL_MACHINE, kOptionsPath, name, REG_DWORD, &value, sizeof(value));
}

// GetTempPathW returns a folder ending in a backslash, so callers append file names directly.
std::wstring TempFolder() {
    wchar_t folder[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, folder);
    return folder;
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    // CREATE_ALWAYS truncates an older file, so each case leaves exactly its own bytes; the handle
    // closes when file leaves scope.
    platform::unique_file file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void RemoveTree(const std::wstring& path) {
    std::error_code ignored;
    // The error_code overload does not throw, so removing a tree that is missing or partly locked
    // does not fail the test.
    std::filesystem::remove_all(path, ignored);
}

// Calls Clean in both SetUp and TearDown, so no record, shared setting, option, cookie file or
// plug-in cookie carries over between tests. Table-driven tests also call Clean for each case.
class SessionStore : public testing::Test {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }

    static void Clean() {
        testsupport::DeleteTree(HKEY_CURRENT_USER, kSessionKey);
        testsupport::DeleteTree(HKEY_CURRENT_USER, kSharedPath);
        testsupport::DeleteTree(HKEY_LOCAL_MACHINE, kOptionsPath);
        ::DeleteFileW(CookieFilePath().c_str());
        ForgetCookies(kPluginUrl);
    }

    // An object attached while nobody else lives: the record is reset and nothing is taken in.
    static std::unique_ptr<CSharedCookies> AttachedHelper(const std::wstring& url) {
        auto store = std::make_unique<CSharedCookies>(Variant::ExportHelper);
        // The export helper is given its cookie URL directly; a plug-in's URL comes from the
        // account record.
        store->Attach(nullptr, url);
        return store;
    }
    static std::unique_ptr<CSharedCookies> AttachedPlugin(bool window = false) {
        auto store = std::make_unique<CSharedCookies>(Variant::Plugin);
        // window asks for a notification window, which ExportStores checks is non-null before
        // looking for messages in it.
        store->Attach(window);
        return store;
    }
};

}  // namespace

// The first object to attach replaces the left-over record with "1000 ", so its sequence is
// 0x1000, and it takes no cookies in; the plug-in also deletes the shared Timeout. A second object
// attaching while the first lives keeps the record, takes its sequence (0x2b) and its cookies.
// When second ends, the record stays. When first, the last, ends, the record is reset again.
TEST_F(SessionStore, FirstToAttachResetsTheRecordOthersKeepItAndTheLastToEndResetsIt) {
    const struct {
        const char* name;
        Variant variant;
        bool signsOut;  // the plug-in clears the shared settings of the ended session too
    } cases[] = {
        {"export_helper", Variant::ExportHelper, false},
        {"plugin", Variant::Plugin, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clean();
        const std::wstring url = c.variant == Variant::Plugin ? kPluginUrl : FreshHelperUrl();
        PlantRecord(L"1a SID=left;PQSC=over");  // left by a session that ended without its reset
        // Timeout is written so the plug-in's clearing of shared settings at attach can be seen.
        ASSERT_TRUE(WriteSharedNumber(L"Timeout", 5));

        auto first = std::make_unique<CSharedCookies>(c.variant);
        EXPECT_FALSE(first->IsAttached());
        if (c.variant == Variant::Plugin) first->Attach(false);
        else first->Attach(nullptr, url);
        EXPECT_TRUE(first->IsAttached());
        EXPECT_EQ(StoredRecord(), L"1000 ");
        EXPECT_EQ(first->Sequence(), 0x1000);
        EXPECT_TRUE(CookiesOf(url).empty());
        EXPECT_EQ(SettingExists(L"Timeout"), !c.signsOut);

        PlantRecord(L"2b SID=y");
        auto second = std::make_unique<CSharedCookies>(c.variant);
        if (c.variant == Variant::Plugin) second->Attach(false);
        else second->Attach(nullptr, url);
        EXPECT_EQ(StoredRecord(), L"2b SID=y");
        EXPECT_EQ(second->Sequence(), 0x2b);
        EXPECT_EQ(CookiesOf(url)[L"SID"], L"y");

        // Attaching again changes nothing.
        PlantRecord(L"3c SID=z");
        // Both Attach overloads are called on the same object whatever its variant, and the
        // sequence staying 0x2b despite the planted "3c" record shows that neither overload acts a
        // second time.
        second->Attach(false);
        second->Attach(nullptr, url);
        EXPECT_EQ(second->Sequence(), 0x2b);

        second.reset();
        EXPECT_EQ(StoredRecord(), L"3c SID=z");
        // Timeout is written again so the sign-out when the last object ends is seen separately
        // from the one at attach.
        ASSERT_TRUE(WriteSharedNumber(L"Timeout", 5));
        first.reset();
        EXPECT_EQ(StoredRecord(), L"1000 ");
        EXPECT_EQ(SettingExists(L"Timeout"), !c.signsOut);
    }
}

// A store that never attached changes nothing. ReadRecord and WriteRecord fail and leave the
// outputs alone, Import and ResetWhenAlone have no effect, and Sequence keeps its starting 0x1000;
// the record and plug-in cookies afterwards prove it.
TEST_F(SessionStore, DetachedObjectDoesNothing) {
    PlantRecord(L"1a SID=x");
    {
        CSharedCookies store(Variant::Plugin);
        std::wstring cookies = L"sentinel";
        long sequence = 77;
        EXPECT_FALSE(store.ReadRecord(cookies, sequence));
        EXPECT_EQ(cookies, L"sentinel");
        EXPECT_EQ(sequence, 77);
        EXPECT_FALSE(store.WriteRecord(L"SID=y", 5));
        store.Import();
        store.ResetWhenAlone();
        EXPECT_EQ(store.Sequence(), 0x1000);
    }
    EXPECT_EQ(StoredRecord(), L"1a SID=x");
    EXPECT_TRUE(CookiesOf(kPluginUrl).empty());
}

// Each case starts from a fresh attach (sequence 0x1000). The planted record's sequence is taken
// only when its list has at least one session cookie: "1e a=1;b=2" sets nothing and leaves 0x1000,
// while "1a ..." gives 26. Unparsable and empty records change nothing, and Import never rewrites
// the record.
TEST_F(SessionStore, ImportAppliesSessionCookiesOfANewerRecordForTheWholeSite) {
    const struct {
        const wchar_t* record;
        std::map<std::wstring, std::wstring> cookies;
        long sequence;
    } cases[] = {
        {L"1a SID=x;PQSC=y", {{L"SID", L"x"}, {L"PQSC", L"y"}}, 26},
        {L"1a Client_url=http://h/app;SID=x", {{L"Client_url", L"http://h/app"}, {L"SID", L"x"}}, 26},
        {L"1000 ", {}, 0x1000},
        {L"1b PQCMD=z;SID=x", {{L"SID", L"x"}}, 27},  // the export helper skips commands
        {L"1c PQSCtest=1;sid=1;other=2", {{L"PQSCtest", L"1"}}, 28},
        {L"1d SIDonly", {{L"SIDonly", L""}}, 29},
        {L"1e a=1;b=2", {}, 0x1000},  // no session cookie: the sequence stays
        {L"zz SID=x", {}, 0x1000},
        {L"", {}, 0x1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.record)));
        Clean();
        const std::wstring url = FreshHelperUrl() + L"pqserver/";
        auto store = AttachedHelper(url);
        PlantRecord(c.record);
        store->Import();
        EXPECT_EQ(store->Sequence(), c.sequence);
        EXPECT_EQ(CookiesOf(url), c.cookies);
        EXPECT_EQ(CookiesOf(url.substr(0, url.find(L"pqserver")) + L"other/"), c.cookies);
        EXPECT_EQ(StoredRecord(), c.record);
    }
}

// ReadRecord takes the value exactly as stored. A value without a terminator reads fine, and so
// does one of 8192 bytes, but 8194 bytes fails. On success the cookies are the text after the
// first space and the sequence is 0x1f; on failure both outputs stay as they were.
TEST_F(SessionStore, ReadRecordTakesExactlyWhatIsStoredUpTo8192Bytes) {
    auto store = AttachedHelper(FreshHelperUrl());
    // Written from a buffer whose next character is no zero, so the registry stores no terminator.
    const std::wstring head = L"1f SID=";
    // "1f SID=" is 7 characters, so 4089 'a' make 4096 characters, i.e. 8192 bytes; the next line
    // makes 4097 characters, i.e. 8194 bytes.
    const std::wstring fills8192 = head + std::wstring(4096 - head.size(), L'a');
    const std::wstring fills8194 = head + std::wstring(4097 - head.size(), L'a');
    const struct {
        const char* name;
        std::wstring stored;
        bool terminated;
        bool read;
        std::wstring cookies;
    } cases[] = {
        {"unterminated", L"1f SID=x", false, true, L"SID=x"},
        {"terminated", L"1f SID=x", true, true, L"SID=x"},
        {"unterminated_8192_bytes", fills8192, false, true, fills8192.substr(3)},
        {"8194_bytes", fills8194, false, false, L""},
        {"empty", L"", false, false, L""},
        {"no_number", L"SID=x", false, false, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring buffer = c.stored + (c.terminated ? L'\0' : L'X');
        // The byte count includes the extra character only when a terminator is wanted, so the
        // trailing 'X' is never stored.
        testsupport::WriteRaw(HKEY_CURRENT_USER, kSessionKey, nullptr, REG_SZ, buffer.data(),
                              (c.stored.size() + (c.terminated ? 1 : 0)) * sizeof(wchar_t));
        if (!c.terminated) {
            // Proves the registry added no terminator of its own, so the unterminated cases really
            // test an unterminated value.
            ASSERT_EQ(testsupport::ReadRaw(HKEY_CURRENT_USER, kSessionKey, nullptr)->data.size(),
                      c.stored.size() * sizeof(wchar_t));
        }
        std::wstring cookies = L"sentinel";
        long sequence = 77;
        EXPECT_EQ(store->ReadRecord(cookies, sequence), c.read);
        EXPECT_EQ(cookies, c.read ? c.cookies : L"sentinel");
        EXPECT_EQ(sequence, c.read ? 0x1f : 77);
    }
    testsupport::DeleteTree(HKEY_CURRENT_USER, kSessionKey);
    std::wstring cookies = L"sentinel";
    long sequence = 77;
    // A missing key makes ReadRecord fail without touching the sequence.
    EXPECT_FALSE(store->ReadRecord(cookies, sequence));
    EXPECT_EQ(sequence, 77);
}

// A given sequence is stored as is, even when lower than the stored one (0x2a after 0xff), and 0
// gives "0 ". kNextSequence reads the stored sequence and adds one, so "ff" becomes "100". When
// the stored record cannot be parsed or is empty, nothing is written, the call returns false and
// Sequence is unchanged. On success Sequence equals the written number.
TEST_F(SessionStore, WriteRecordStoresTheGivenOrNextSequence) {
    const struct {
        const char* name;
        const wchar_t* stored;
        const wchar_t* cookies;
        long sequence;
        bool written;
        const wchar_t* record;
    } cases[] = {
        {"given", L"ff SID=a", L"SID=b", 0x2a, true, L"2a SID=b"},
        {"given_zero", L"ff SID=a", L"", 0, true, L"0 "},
        {"next", L"ff SID=a", L"SID=b;PQSC=c", CSharedCookies::kNextSequence, true, L"100 SID=b;PQSC=c"},
        {"next_of_unparsable", L"zz SID=a", L"SID=b", CSharedCookies::kNextSequence, false, L"zz SID=a"},
        {"next_of_empty", L"", L"SID=b", CSharedCookies::kNextSequence, false, L""},
    };
    auto store = AttachedHelper(FreshHelperUrl());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlantRecord(c.stored);
        const long before = store->Sequence();
        EXPECT_EQ(store->WriteRecord(c.cookies, c.sequence), c.written);
        EXPECT_EQ(StoredRecord(), c.record);
        if (c.written) {
            long sequence = 0;
            std::wstring ignored;
            ASSERT_TRUE(ParseRecordText(c.record, sequence, ignored));
            EXPECT_EQ(store->Sequence(), sequence);
        } else {
            EXPECT_EQ(store->Sequence(), before);
        }
    }
    // The key is created when missing; "next" has nothing to count from then.
    testsupport::DeleteTree(HKEY_CURRENT_USER, kSessionKey);
    EXPECT_FALSE(store->WriteRecord(L"SID=b", CSharedCookies::kNextSequence));
    EXPECT_TRUE(store->WriteRecord(L"SID=b", 7));
    EXPECT_EQ(StoredRecord(), L"7 SID=b");
}

TEST_F(SessionStore, CookieFileCompletesARecordWithoutCookies) {
    // 5000 bytes in all; only the first 4096 are taken, which leaves "SID=" and 4092 'f'.
    const std::string longFile = "SID=" + std::string(5000 - 4, 'f');
    const struct {
        const char* name;
        const wchar_t* stored;
        std::string file;
        bool read;
        const wchar_t* record;
        std::map<std::wstring, std::wstring> cookies;
    } cases[] = {
        {"reset_record", L"1000 ", "SID=f;PQSC=g\r\n", true, L"1001 SID=f;PQSC=g\r\n", {{L"SID", L"f"}, {L"PQSC", L"g"}}},
        {"first_4096_bytes", L"20 ", longFile, true, nullptr, {{L"SID", std::wstring(4092, L'f')}}},
        {"not_a_number", L"zz", "SID=f", false, L"zz", {}},
        {"empty_file", L"1000 ", "", true, L"1000 ", {}},
        {"record_has_cookies", L"30 SID=r", "SID=f", true, L"30 SID=r", {{L"SID", L"r"}}},
    };
    const std::wstring path = CookieFilePath();
    // Pins the file's location to the temp folder, so WriteFileBytes feeds the same file the store
    // reads.
    ASSERT_EQ(path, TempFolder() + L"pqcookie.tmp");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clean();
        const std::wstring url = FreshHelperUrl();
        auto store = AttachedHelper(url);
        PlantRecord(c.stored);
        WriteFileBytes(path, c.file);
        std::wstring cookies = L"sentinel";
        long sequence = 77;
        EXPECT_EQ(store->ReadRecord(cookies, sequence), c.read);
        if (c.record) EXPECT_EQ(StoredRecord(), c.record);
        else EXPECT_EQ(StoredRecord(), L"21 SID=" + std::wstring(4092, L'f'));

        // The process that took the file over uses the session itself too.
        PlantRecord(c.stored);
        store->Import();
        EXPECT_EQ(CookiesOf(url), c.cookies);
        ::DeleteFileW(path.c_str());
    }

    // A plug-in that took the file over holds that session, so its next Export has nothing to store
    // over it.
    Clean();
    auto plugin = AttachedPlugin();
    WriteFileBytes(path, "SID=f");
    plugin->Export();
    EXPECT_EQ(StoredRecord(), L"1001 SID=f");
    EXPECT_EQ(CookiesOf(kPluginUrl)[L"SID"], L"f");
    // The cookies now match what the first Export stored, so the record and its sequence 0x1001
    // stay as they are.
    plugin->Export();
    EXPECT_EQ(StoredRecord(), L"1001 SID=f");
    ::DeleteFileW(path.c_str());
}

// After taking in "1a", an Export with unchanged cookies writes nothing. A changed SID is stored
// with the next sequence 0x1b, in the cookie store's order, and the non-session "unrelated" cookie
// is left out. When another writer has moved the record on (0x40 while the object holds 0x1b),
// Export stores nothing and instead takes that record in, overwriting the local SID for the whole
// site.
TEST_F(SessionStore, ExportStoresChangedCookiesOnlyAndTakesANewerRecordInstead) {
    auto store = AttachedPlugin(true);
    ASSERT_TRUE(store->NotificationWindow());
    PlantRecord(L"1a SID=x;PQSC=y");
    store->Import();
    ASSERT_EQ(store->Sequence(), 26);

    store->Export();
    EXPECT_EQ(StoredRecord(), L"1a SID=x;PQSC=y");

    // The cookie store moves a changed cookie to the end of its list.

    SetCookie(kPluginUrl, L"SID", L"changed");
    SetCookie(kPluginUrl, L"unrelated", L"1");
    store->Export();
    EXPECT_EQ(StoredRecord(), L"1b PQSC=y;SID=changed");
    EXPECT_EQ(store->Sequence(), 27);
    // Only the other processes are told.
    MSG message;
    // PM_REMOVE on the store's own window with the message range narrowed to WM_SESSION_CHANGED
    // shows that the store did not post that message to itself.
    EXPECT_FALSE(::PeekMessageW(&message, store->NotificationWindow(), WM_SESSION_CHANGED, WM_SESSION_CHANGED,
                                PM_REMOVE));

    PlantRecord(L"40 SID=newer");
    SetCookie(kPluginUrl, L"SID", L"mine");
    store->Export();
    EXPECT_EQ(StoredRecord(), L"40 SID=newer");
    EXPECT_EQ(CookiesOf(kPluginSiteUrl)[L"SID"], L"newer");
    EXPECT_EQ(store->Sequence(), 0x40);

    // The export helper never stores.
    auto helper = std::make_unique<CSharedCookies>(Variant::ExportHelper);
    helper->Attach(nullptr, kPluginUrl);
    SetCookie(kPluginUrl, L"SID", L"helper");
    helper->Export();
    // The helper collects no cookies at all, even with SID set at its URL, so it has nothing to
    // store.
    EXPECT_EQ(helper->CollectCookies(), L"");
    EXPECT_EQ(StoredRecord(), L"40 SID=newer");
}

// Importing "1b" runs its PQCMD (Timeout becomes 7 and Last Action is written), sets SID, and sets
// no PQCMD value. A PQCMD cookie set later by a page is run on Export (Timeout 8) and cleared.
// Then only SID is stored, with the next sequence 0x1c, so the command never enters the record.
TEST_F(SessionStore, PluginRunsACommandFromTheRecordOnceAndNeverStoresIt) {
    auto store = AttachedPlugin();
    PlantRecord(L"1b PQCMD=Timeout~7;SID=x");
    store->Import();
    EXPECT_EQ(SettingNumber(L"Timeout"), 7u);
    EXPECT_TRUE(SettingExists(L"Last Action"));
    EXPECT_EQ(CookiesOf(kPluginUrl)[L"SID"], L"x");
    EXPECT_EQ(CookiesOf(kPluginUrl)[L"PQCMD"], L"");

    // A command that arrives with a page reaches the store through the process's cookies.
    SetCookie(kPluginUrl, L"PQCMD", L"Timeout~8");
    store->Export();
    EXPECT_EQ(SettingNumber(L"Timeout"), 8u);
    EXPECT_EQ(CookiesOf(kPluginUrl)[L"PQCMD"], L"");
    EXPECT_EQ(StoredRecord(), L"1c SID=x");
}

// The cookie is URL-decoded and its items after "PQCMD=" are applied to the shared settings.
// RefreshDisabled~No deletes "Refresh Disabled", Timeout~abc stores 0, and Refresh~True writes
// "Last Recache". With the annotations option set, the picker and path are not written. Any cookie
// of at least six characters clears the pending PQCMD cookie and writes Last Action; "PQCMD" alone
// does neither.
TEST_F(SessionStore, CommandCookieSetsTheSharedSettings) {
    const struct {
        const char* name;
        const wchar_t* cookie;
        bool annotationsDisabled;
        std::vector<const wchar_t*> present;
        std::vector<const wchar_t*> absent;
        std::optional<DWORD> timeout;
    } cases[] = {
        // As the web site sends it: URL-encoded.
        {"timeout_and_refresh", L"PQCMD=Timeout%7E90%3BRefreshDisabled%7ENo", false, {L"Last Action"},
         {L"Refresh Disabled"}, 90u},
        {"timeout_no_number", L"PQCMD=Timeout~abc", false, {L"Last Action", L"Refresh Disabled"}, {}, 0u},
        {"flags", L"PQCMD=refreshdisabled~YES;TimeoutDisabled~yes;Refresh~True", false,
         {L"Refresh Disabled", L"Timeout Disabled", L"Last Recache"}, {}, std::nullopt},
        {"annotations", L"PQCMD=Status~AnnPick;AnnotationPath~C:%5CNotes", false,
         {L"Show Picker", L"Annotation Path"}, {}, std::nullopt},
        {"annotations_disabled", L"PQCMD=Status~AnnPick;AnnotationPath~C:%5CNotes", true, {L"Last Action"},
         {L"Show Picker", L"Annotation Path"}, std::nullopt},
        {"status_on", L"PQCMD=Status~On", false, {L"Last Action", L"Refresh Disabled"}, {}, std::nullopt},
        {"empty", L"PQCMD=", false, {L"Last Action"}, {}, std::nullopt},
        {"too_short", L"PQCMD", false, {L"Refresh Disabled"}, {L"Last Action"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clean();
        if (c.annotationsDisabled) SetOption(L"Disable annotations", 1);
        auto store = AttachedPlugin();
        // Written empty beforehand so that a command deleting it can be seen, and a command
        // leaving it alone too.
        ASSERT_TRUE(WriteSharedString(L"Refresh Disabled", L""));
        SetCookie(kPluginUrl, L"PQCMD", L"pending");

        store->RunCommandCookie(c.cookie);
        for (const wchar_t* name : c.present) EXPECT_TRUE(SettingExists(name)) << testing::PrintToString(std::wstring(name));
        for (const wchar_t* name : c.absent) EXPECT_FALSE(SettingExists(name)) << testing::PrintToString(std::wstring(name));
        EXPECT_EQ(SettingNumber(L"Timeout"), c.timeout);
        std::wstring path;
        // The path is checked only where it was written, since most cases write none.
        if (ReadRegString(HKEY_CURRENT_USER, SharedSettingKey(L"Annotation Path").c_str(), nullptr, path)) {
            EXPECT_EQ(path, L"C:\\Notes");
        }
        // "PQCMD" is five characters, the only case shorter than "PQCMD=", so it is the only one
        // that leaves the pending cookie in place.
        EXPECT_EQ(CookiesOf(kPluginUrl)[L"PQCMD"], std::wstring(c.cookie).size() < 6 ? L"pending" : L"");
    }
}

// %7E and %3B decode to '~' and ';'. The result must fit in 2047 characters: 2047 fits, but 2048
// fails, as does empty input. A failure leaves the output untouched.
TEST_F(SessionStore, CommandTextIsDecodedIntoAtMost2047Characters) {
    const struct {
        const char* name;
        std::wstring encoded;
        bool decoded;
        std::wstring text;
    } cases[] = {
        {"escapes", L"Timeout%7E90%3BRefreshDisabled%7ENo", true, L"Timeout~90;RefreshDisabled~No"},
        {"fits", L"Timeout~" + std::wstring(2047 - 8, L'9'), true, L"Timeout~" + std::wstring(2047 - 8, L'9')},
        {"no_room_for_the_terminator", std::wstring(2048, L'a'), false, L""},
        {"far_too_long", std::wstring(3000, L'a'), false, L""},
        {"empty", L"", false, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring decoded = L"sentinel";
        EXPECT_EQ(DecodeCommandText(c.encoded, decoded), c.decoded);
        EXPECT_EQ(decoded, c.decoded ? c.text : L"sentinel");
    }
}

// Status~Off, arriving in a page cookie through Export, deletes every shared setting named in
// kSharedSettingNames and then writes Last Action. When "Delete annotations between sessions" is
// 1, the Marks folder under "Annotation directory" is removed with its contents, with or without a
// trailing separator. The annotation folder itself always stays. With the option off, or with
// Marks being a file, Marks remains.
TEST_F(SessionStore, StatusOffSignsOutAndDeletesTheMarksWhenTheOptionsSaySo) {
    const std::wstring annotations = TempFolder() + L"session_test_annotations";
    const struct {
        const char* name;
        bool deleteOption;
        std::wstring directory;
        bool marksIsFolder;
        bool marksRemain;
    } cases[] = {
        {"option_on", true, annotations, true, false},
        {"option_on_trailing_separator", true, annotations + L"\\", true, false},
        {"option_off", false, annotations, true, true},
        {"marks_is_a_file", true, annotations, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clean();
        RemoveTree(annotations);
        const std::wstring marks = annotations + L"\\Marks";
        ASSERT_TRUE(::CreateDirectoryW(annotations.c_str(), nullptr));
        if (c.marksIsFolder) {
            ASSERT_TRUE(::CreateDirectoryW(marks.c_str(), nullptr));
            ASSERT_TRUE(::CreateDirectoryW((marks + L"\\page").c_str(), nullptr));
            WriteFileBytes(marks + L"\\page\\mark.dat", "mark");
        } else {
            WriteFileBytes(marks, "not a folder");
        }
        if (c.deleteOption) SetOption(L"Delete annotations between sessions", 1);
        testsupport::WriteRawText(HKEY_LOCAL_MACHINE, kOptionsPath, L"Annotation directory", REG_SZ, c.directory);

        auto store = AttachedPlugin();
        // Every setting is written first, so each deletion shows on its own.
        for (const wchar_t* name : kSharedSettingNames) ASSERT_TRUE(WriteSharedString(name, L"x"));
        SetCookie(kPluginUrl, L"PQCMD", L"Status~Off");
        store->Export();  // the command arrives with the page's cookies

        for (const wchar_t* name : kSharedSettingNames) {
            // The command itself is recorded after the clean-up.
            EXPECT_EQ(SettingExists(name), std::wstring(name) == L"Last Action")
                << testing::PrintToString(std::wstring(name));
        }
        EXPECT_EQ(Exists(marks), c.marksRemain);
        EXPECT_TRUE(IsFolder(annotations));
        EXPECT_EQ(CookiesOf(kPluginUrl)[L"PQCMD"], L"");
        RemoveTree(annotations);
    }
}

// A second process, session_peer.exe from the test binary's folder, attaches while this store
// lives, so it keeps record 0x1234 and reports "ready SID=abc". This Export stores 0x1235, and the
// peer reports the new SID and signals changed. This store ending leaves the record; after quit,
// the peer ends last and resets it to "1000 ".
TEST_F(SessionStore, AnotherPluginProcessTakesTheStoredSessionInWhenNotified) {
    wchar_t self[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring peer = self;
    peer = peer.substr(0, peer.find_last_of(L'\\') + 1) + L"session_peer.exe";
    // The process id in the prefix keeps event names from clashing with another run of these
    // tests.
    const std::wstring prefix = L"RefloomSessionTest." + std::to_wstring(::GetCurrentProcessId());
    const std::wstring report = TempFolder() + L"session_peer_report.txt";
    ::DeleteFileW(report.c_str());
    // Manual-reset events that start unsignaled and are created before the peer starts, so a
    // signal the peer sets early is still there when waited for.
    platform::unique_handle ready(::CreateEventW(nullptr, TRUE, FALSE, (prefix + L".ready").c_str()));
    platform::unique_handle changed(::CreateEventW(nullptr, TRUE, FALSE, (prefix + L".changed").c_str()));
    platform::unique_handle quit(::CreateEventW(nullptr, TRUE, FALSE, (prefix + L".quit").c_str()));
    ASSERT_TRUE(ready && changed && quit);

    auto store = AttachedPlugin(true);
    // Written before the peer starts, so the peer's attach finds sequence 0x1234 and SID=abc.
    ASSERT_TRUE(store->WriteRecord(L"SID=abc", 0x1234));

    // The peer is given the event prefix and the report path, both quoted paths. CreateProcessW
    // may write into its command-line buffer, so a mutable wstring's data() is passed.
    std::wstring commandLine = L"\"" + peer + L"\" " + prefix + L" \"" + report + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(::CreateProcessW(peer.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &process))
        << ::GetLastError();
    platform::unique_handle peerProcess(process.hProcess);
    platform::unique_handle peerThread(process.hThread);
    // Waits for the peer's signal, or for its end when it fails; the bound only keeps a broken peer from
    // hanging the run.
    auto awaitPeer = [&](HANDLE event) {
        HANDLE handles[] = {event, peerProcess.get()};
        // Only the event itself counts as success; the peer ending, a timeout or a failed wait all
        // return false.
        return ::WaitForMultipleObjects(2, handles, FALSE, 60000) == WAIT_OBJECT_0;
    };
    // Reads up to 4096 UTF-16 characters of the report; a missing file gives an empty string, and
    // a dangling odd byte is dropped.
    auto readReport = [&] {
        auto file = platform::unique_file(::CreateFileW(report.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                        OPEN_EXISTING, 0, nullptr));
        std::wstring text(4096, L'\0');
        DWORD got = 0;
        if (file) ::ReadFile(file.get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &got, nullptr);
        text.resize(got / sizeof(wchar_t));
        return text;
    };

    ASSERT_TRUE(awaitPeer(ready.get()));
    // The second process kept the record and took its session in.
    EXPECT_EQ(readReport(), L"ready SID=abc\n");
    EXPECT_EQ(StoredRecord(), L"1234 SID=abc");

    SetCookie(kPluginUrl, L"SID", L"changed");
    store->Export();
    // The next sequence after the 0x1234 written above.
    EXPECT_EQ(StoredRecord(), L"1235 SID=changed");
    EXPECT_TRUE(awaitPeer(changed.get()));
    EXPECT_EQ(readReport(), L"ready SID=abc\nchanged SID=changed\n");

    // Ending while the peer lives keeps the session; the peer, ending last, resets it.
    store.reset();
    EXPECT_EQ(StoredRecord(), L"1235 SID=changed");
    ::SetEvent(quit.get());
    ASSERT_EQ(::WaitForSingleObject(peerProcess.get(), 60000), WAIT_OBJECT_0);
    // Starts at 99 so a code left unchanged can never pass as 0.
    DWORD exitCode = 99;
    ASSERT_TRUE(::GetExitCodeProcess(peerProcess.get(), &exitCode));
    EXPECT_EQ(exitCode, 0u);
    // The peer was the last user, so its ending reset the record.
    EXPECT_EQ(StoredRecord(), L"1000 ");
    ::DeleteFileW(report.c_str());
}
