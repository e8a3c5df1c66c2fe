// RZWebLink.exe end to end: the real program under Wine, driven by the UI robot, against the
// reference web library server. Each case checks what a person would have seen (the dialogs) and
// what the server received.
#include "tests/integration/harness.h"

#include "foundation/string_converter.h"
#include "platform/unique_handle.h"
#include "product_settings.h"
#include "tests/support/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace it;

namespace {

const std::string kEmail = "ann.lee@example.org";
// The same password as kWidePassword in UTF-8, which is what the server and the robot's login
// action receive.
const std::string kPassword = "s\xC3\xA9same 42";  // "sésame 42" in UTF-8
const std::wstring kWidePassword = L"s\u00e9same 42";
// The host name that the success message ends with; see Counted.
const std::string kHost = Utf8(REFLOOM_PUBLIC_HOST_W);
const std::string kLoginCaption = "Refloom Login";
const std::string kLoginText = "E-mail address: | Password:";

std::wstring WideAddress() {
    const std::string address = ServerAddress();
    return std::wstring(address.begin(), address.end());
}

// Only 1 is singular: Counted(1) gives "1 reference exported to " + kHost + ".", while 0 and 2 use
// "references".
std::string Counted(int n) {
    return std::to_string(n) + (n == 1 ? " reference exported to " : " references exported to ") + kHost + ".";
}

// Each record is TY, TI, ER and a blank line; lineEnd picks "\n" or "\r\n", so Ris(2, "\r\n")
// gives two CRLF records.
std::string Ris(int records, const std::string& lineEnd = "\n") {
    std::string text;
    for (int i = 0; i < records; ++i)
        text += "TY  - JOUR" + lineEnd + "TI  - Article " + std::to_string(i) + lineEnd + "ER  - " + lineEnd + lineEnd;
    return text;
}

std::string LoginLine(const std::string& email, const std::string& password) {
    // The password is quoted so that one with a space stays a single robot argument.
    return "login " + email + " \"" + password + "\"";
}

// Login dialogs collapse to "<login>" so expected lists need not repeat the login text, which
// SignInDialogFlows checks on its own.
std::vector<std::string> Texts(const RobotRun& run) {
    std::vector<std::string> texts;
    for (const Dialog& d : run.dialogs) texts.push_back(d.caption == kLoginCaption ? "<login>" : d.text);
    return texts;
}

class WebLink : public testing::Test {
protected:
    // The user is added once for the whole suite, before any case runs.
    static void SetUpTestSuite() {
        ASSERT_FALSE(ServerAddress().empty()) << "REFLOOM_SERVER_ADDRESS is not set: run through with_server.sh";
        AddUser(kEmail, kPassword);
    }

    // Each case starts from no preferences and no session record, with only the server address
    // stored; the server's request counts are totals across cases, so they are snapshotted here.
    void SetUp() override {
        ClearPreferences();
        ClearSessionRecord();
        StoreServerAddress(WideAddress());
        m_uploadsBefore = RequestCount("DirectImport");
        m_checksBefore = RequestCount("IsSessionUserActive");
    }

    // Both counters give only this case's requests, measured against the snapshot taken in SetUp.
    int Uploads() const { return RequestCount("DirectImport") - m_uploadsBefore; }
    int SessionChecks() const { return RequestCount("IsSessionUserActive") - m_checksBefore; }

    // "same 42" is the tail shared by kPassword and kWidePassword, so it matches whichever way the
    // accented letter shows up in a dialog.
    static void ExpectNoPasswordShown(const RobotRun& run) {
        for (const Dialog& d : run.dialogs) EXPECT_EQ(d.text.find("same 42"), std::string::npos) << d.text;
    }

private:
    int m_uploadsBefore = 0;
    int m_checksBefore = 0;
};

struct CountCase {
    const char* name;
    std::string content;
    int count;
};

class UploadCount : public WebLink, public testing::WithParamInterface<CountCase> {};

// The first upload meets no session; the stored credentials sign in without a dialog and the file
// goes once more.
TEST_P(UploadCount, StoredCredentialsSignInSilentlyAndTheCountIsShown) {
    StoreCredentials(std::wstring(kEmail.begin(), kEmail.end()), kWidePassword);
    const std::wstring path = WriteTempFile(L"count.ris", GetParam().content);
    const RobotRun run = RunWebLink(path, {"ok"});
    EXPECT_EQ(run.robotExit, 0);
    // The single "ok" in the script dismisses the one count dialog; a login dialog here would make
    // the list longer and fail.
    ASSERT_EQ(Texts(run), std::vector<std::string>{Counted(GetParam().count)});
    EXPECT_EQ(run.dialogs[0].caption, "Refloom Online");
    EXPECT_EQ(Uploads(), 2);
    EXPECT_EQ(SessionChecks(), 1);
}

// The lambda names each instance after its case, for example
// Counts/UploadCount.one_is_singular/...; text with no records still uploads and reports 0 in the
// plural.
INSTANTIATE_TEST_SUITE_P(Counts, UploadCount,
                         testing::Values(CountCase{"one_is_singular", Ris(1), 1},
                                         CountCase{"none_is_plural", "no references in here\n", 0},
                                         CountCase{"two_are_plural", Ris(2, "\r\n"), 2}),
                         [](const testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

TEST_F(WebLink, TheServerGetsTheTextModeContentInTheWireForm) {
    StoreCredentials(std::wstring(kEmail.begin(), kEmail.end()), kWidePassword);
    // 60 bytes on disk: 12 + 19 + 8, then 0x1A, then 20 bytes that must never be sent. The single
    // byte E9 must arrive as C3 A9 in the XML, with & < > escaped and each line end sent as &#xA;.
    const std::string onDisk = "TY  - JOUR\r\nTI  - Caf\xE9 & <Co>\r\nER  - \r\n\x1A" "TY  - JOUR\r\nER  - \r\n";
    const std::wstring path = WriteTempFile(L"wire.test.ris", onDisk);
    const RobotRun run = RunWebLink(path, {"ok"});
    ASSERT_EQ(Texts(run), std::vector<std::string>{Counted(1)});

    const std::string request = LastRequest("DirectImport");
    EXPECT_NE(request.find("<mimeType>ris</mimeType>"), std::string::npos) << request;
    EXPECT_NE(request.find("<data>TY  - JOUR&#xA;TI  - Caf\xC3\xA9 &amp; &lt;Co&gt;&#xA;ER  - &#xA;</data>"),
              std::string::npos)
        << request;
    // CR LF became LF and the content ended at 0x1A: 36 bytes of the file's 60.
    EXPECT_NE(request.find("<length>36</length>"), std::string::npos) << request;
    EXPECT_NE(request.find("<version>4.0</version>"), std::string::npos);
}

TEST_F(WebLink, SizeLimitRefusesBeforeSigningIn) {
    StoreCredentials(std::wstring(kEmail.begin(), kEmail.end()), kWidePassword);
    // The boundary sits at 1024000 bytes: that size is refused with no upload and no login, while
    // one byte less goes through with the usual two uploads.
    const struct {
        size_t size;
        std::vector<std::string> texts;
        int uploads;
    } cases[] = {
        {1024000, {"The download is too large. Please select fewer references and try again"}, 0},
        {1023999, {Counted(1)}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const int before = Uploads();
        std::string content = "TY  - JOUR\nTI  - ";
        const std::string tail = "\nER  - \n";
        // Header and tail take 17 + 8 bytes, and the rest is filled with 'x'; for 1024000 that is
        // 1023975 of them.
        content += std::string(c.size - content.size() - tail.size(), 'x') + tail;
        ASSERT_EQ(content.size(), c.size);
        const RobotRun run = RunWebLink(WriteTempFile(L"large.ris", content), {"ok"});
        EXPECT_EQ(Texts(run), c.texts);
        EXPECT_EQ(Uploads() - before, c.uploads);
    }
}

TEST_F(WebLink, QuotedAndUnquotedPathsOpenTheFile) {
    StoreCredentials(std::wstring(kEmail.begin(), kEmail.end()), kWidePassword);
    // The space in the file name is what tells the quoted and the bare command line apart.
    const std::wstring path = WriteTempFile(L"with space.ris", Ris(1));
    for (const std::wstring& commandLine : {L"\"" + path + L"\"", path}) {
        SCOPED_TRACE(Utf8(commandLine));
        EXPECT_EQ(Texts(RunWebLink(commandLine, {"ok"})), std::vector<std::string>{Counted(1)});
    }
}

TEST_F(WebLink, EmptyCommandLineSaysSoAndReadsNothing) {
    // SetUp stored the server address; clearing it again leaves the key absent, so the check below
    // can see whether the program read any preference.
    ClearPreferences();
    const RobotRun run = RunWebLink(L"", {"ok"});
    EXPECT_EQ(run.robotExit, 0);
    EXPECT_EQ(Texts(run), std::vector<std::string>{"No file to upload."});
    EXPECT_EQ(Uploads(), 0);
    // Reading a preference would have left its key behind.
    EXPECT_FALSE(testsupport::KeyExists(HKEY_CURRENT_USER, L"Software\\Tarnby Software\\Refloom\\Plugins\\WebServices"));
}

TEST_F(WebLink, FileThatCannotBeOpenedIsReportedBeforeAndAfterSigningIn) {
    const std::wstring missing = L"C:\\no such folder\\gone.ris";
    const std::string message = "Unable to open downloaded file.\n" + Utf8(missing);
    // The file can't be opened, neither before the login nor after it, so the message is shown
    // twice and nothing is uploaded.
    const RobotRun run = RunWebLink(missing, {"ok", LoginLine(kEmail, kPassword), "ok"});
    EXPECT_EQ(run.robotExit, 0);
    EXPECT_EQ(Texts(run), (std::vector<std::string>{message, "<login>", message}));
    EXPECT_EQ(Uploads(), 0);
}

TEST_F(WebLink, SignInDialogFlows) {
    // Per case: the password stored beforehand, the robot's answers, the dialogs expected, and how
    // many uploads and session checks the run should add.
    const struct {
        const char* name;
        const wchar_t* storedPassword;  // nullptr: nothing stored
        std::vector<std::string> script;
        std::vector<std::string> texts;
        int uploads;
        int sessionChecks;
    } cases[] = {
        {"stored_password_no_longer_works", L"old password", {LoginLine(kEmail, kPassword), "ok"},
         {"<login>", Counted(1)}, 2, 2},
        {"cancel_ends_without_second_upload", nullptr, {"cancel"}, {"<login>"}, 1, 0},
        {"empty_field_asks_again", nullptr, {"login " + kEmail + " \"\"", LoginLine(kEmail, kPassword), "ok"},
         {"<login>", "<login>", Counted(1)}, 2, 1},
        {"wrong_typed_password_asks_again", nullptr, {LoginLine(kEmail, "nope"), "cancel"}, {"<login>", "<login>"}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole loop, so each case resets the preferences itself; without
        // a stored password only the server address is left.
        ClearPreferences();
        StoreServerAddress(WideAddress());
        if (c.storedPassword) StoreCredentials(std::wstring(kEmail.begin(), kEmail.end()), c.storedPassword);
        const int uploadsBefore = Uploads();
        const int checksBefore = SessionChecks();
        const RobotRun run = RunWebLink(WriteTempFile(L"flow.ris", Ris(1)), c.script);
        EXPECT_EQ(run.robotExit, 0);
        EXPECT_EQ(Texts(run), c.texts);
        // Every login dialog, on the first ask or a repeated one, must show the same field labels.
        for (const Dialog& d : run.dialogs) {
            if (d.caption == kLoginCaption) {
                EXPECT_EQ(d.text, kLoginText);
            }
        }
        EXPECT_EQ(Uploads() - uploadsBefore, c.uploads);
        EXPECT_EQ(SessionChecks() - checksBefore, c.sessionChecks);
        ExpectNoPasswordShown(run);
    }
}

TEST_F(WebLink, UnreachableServerShowsTheTransportCode) {
    StoreCredentials(std::wstring(kEmail.begin(), kEmail.end()), kWidePassword);
    // Port 1 has no listener; 29 is the transport failure code that the transport tests also
    // expect.
    StoreServerAddress(L"http://127.0.0.1:1");
    const RobotRun run = RunWebLink(WriteTempFile(L"offline.ris", Ris(1)), {"ok", "ok"});
    EXPECT_EQ(Texts(run), (std::vector<std::string>{"A SOAP error has occured in attemptUpload: 29",
                                                   "A SOAP error has occured attempting to login: 29"}));
    ExpectNoPasswordShown(run);
}

TEST_F(WebLink, HtmlErrorPageIsAnErrorCodeThenSignInAndRetry) {
    StoreCredentials(std::wstring(kEmail.begin(), kEmail.end()), kWidePassword);
    // The program must show a positive error code and then sign in and retry, so the retry has to
    // get the real service's answer.
    QueueReply("pqserver", 500, "text/html", "<html><body><h1>Internal Server Error</h1></body></html>");
    const RobotRun run = RunWebLink(WriteTempFile(L"page.ris", Ris(2)), {"ok", "ok"});
    const std::vector<std::string> texts = Texts(run);
    ASSERT_EQ(texts.size(), 2u);
    const std::string prefix = "A SOAP error has occured in attemptUpload: ";
    ASSERT_EQ(texts[0].substr(0, prefix.size()), prefix);
    // Only the sign of the code is checked, not its value.
    EXPECT_GT(std::atoi(texts[0].c_str() + prefix.size()), 0);
    EXPECT_EQ(texts[1], Counted(2));
}

// Another component that is alive holds the liveness mutex and has stored its session: the export
// helper uploads within it and leaves the record alone. With nobody else alive it is first and last,
// and resets the record both times.
TEST_F(WebLink, SessionOfAnotherComponentIsReusedAndTheLastToEndResets) {
    // Signs in with kEmail and kPassword, percent-encoded, so that WinINet's cookie store holds
    // the session cookie for the server address.
    const HttpResult signIn = HttpGet(ServerAddress() + "app?func=slogin&username=ann%2Elee%40example%2Eorg&password=s%C3%A9same%2042&");
    ASSERT_EQ(signIn.status, 200u);
    const std::wstring cookieUrl = WideAddress();
    wchar_t cookies[8192] = {};
    DWORD size = 8192;
    ASSERT_TRUE(::InternetGetCookieW(cookieUrl.c_str(), nullptr, cookies, &size));
    std::wstring joined;
    // Spaces are dropped, so "A=1; SID=2" becomes "A=1;SID=2", the form written into the record
    // below.
    for (const wchar_t* p = cookies; *p; ++p)
        if (*p != L' ') joined.push_back(*p);
    ASSERT_NE(joined.find(L"SID="), std::wstring::npos);

    // Holding this named mutex makes the program find another live component.
    platform::unique_handle alive(::CreateMutexW(nullptr, FALSE, L"RefloomWebMutex"));
    ASSERT_TRUE(alive);
    // The record is the number 1001, a space and the cookies; after the shared run it must be
    // unchanged, byte for byte.
    const std::wstring record = L"1001 " + joined;
    {
        platform::unique_hkey key;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER,
                                    L"Software\\Tarnby Software\\Refloom\\Plugins\\WebServices\\Shared\\Session", 0,
                                    nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr),
                  ERROR_SUCCESS);
        ::RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(record.c_str()),
                         static_cast<DWORD>(record.size() * sizeof(wchar_t)));
    }
    const RobotRun shared = RunWebLink(WriteTempFile(L"shared.ris", Ris(1)), {"ok"});
    EXPECT_EQ(Texts(shared), std::vector<std::string>{Counted(1)});
    EXPECT_EQ(Uploads(), 1);
    std::wstring after;
    ASSERT_TRUE(ReadSessionRecord(after));
    EXPECT_EQ(after, record);

    // Releasing the mutex leaves the program alone: it uploads once without a session, the robot
    // cancels the login, and the record must be left as "1000 ".
    alive.reset();
    const RobotRun alone = RunWebLink(WriteTempFile(L"alone.ris", Ris(1)), {"cancel"});
    EXPECT_EQ(Texts(alone), std::vector<std::string>{"<login>"});
    EXPECT_EQ(Uploads(), 2);
    ASSERT_TRUE(ReadSessionRecord(after));
    EXPECT_EQ(after, L"1000 ");
}

}  // namespace

namespace {

struct FixtureRow {
    std::string file;
    int records = 0;
};

// Reference files from real databases with the record counts their manifest gives.
std::vector<FixtureRow> ReferenceFixtures(const std::wstring& folder) {
    std::vector<FixtureRow> rows;
    std::ifstream manifest((folder + L"\\MANIFEST.tsv").c_str(), std::ios::binary);
    std::string line;
    std::getline(manifest, line);
    while (std::getline(manifest, line)) {
        std::vector<std::string> columns;
        std::istringstream fields(line);
        for (std::string column; std::getline(fields, column, '\t');) columns.push_back(column);
        if (columns.size() < 7) continue;
        const std::string& format = columns[5];
        if (format != "ris" && format != "bib" && format != "enw" && format != "medline") continue;
        if (columns[6].empty() || !std::isdigit(static_cast<unsigned char>(columns[6][0]))) continue;
        rows.push_back({columns[0], std::atoi(columns[6].c_str())});
    }
    return rows;
}

}  // namespace

TEST_F(WebLink, RealReferenceFilesArriveWithTheirRecordCounts) {
    wchar_t folder[MAX_PATH] = {};
    ::GetEnvironmentVariableW(L"REFLOOM_FIXTURES_DIR", folder, MAX_PATH);
    const std::vector<FixtureRow> rows = ReferenceFixtures(folder);
    if (rows.empty()) GTEST_SKIP() << "the shared fixtures are not here (REFLOOM_FIXTURES_DIR)";
    StoreCredentials(std::wstring(kEmail.begin(), kEmail.end()), kWidePassword);
    int sent = 0;
    for (const FixtureRow& row : rows) {
        std::wstring path = std::wstring(folder) + L"\\" + std::wstring(row.file.begin(), row.file.end());
        // Manifest paths use '/', which is turned into '\' for Windows.
        std::replace(path.begin(), path.end(), L'/', L'\\');
        std::ifstream in(path.c_str(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // UTF-16 without a byte-order mark cannot be told from other text before it is sent.
        const bool utf16Mark = bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
                                                     (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
        // Files with NUL bytes are skipped unless they start with a UTF-16 byte-order mark.
        if (bytes.find('\0') != std::string::npos && !utf16Mark) continue;
        SCOPED_TRACE(row.file);
        EXPECT_EQ(Texts(RunWebLink(path, {"ok"})), std::vector<std::string>{Counted(row.records)});
        ++sent;
    }
    // At least 51 files must have been sent, so losing most fixtures to the skips above still
    // fails the test.
    EXPECT_GT(sent, 50);
}
