/*
 * Helpers that let integration tests drive a reference server at the address in
 * REFLOOM_SERVER_ADDRESS, and run the program under test through a UI robot. Every server call
 * goes through Request, a one-shot WinINet exchange; the admin helpers build query or form URLs on
 * top of it to add users, queue replies and read back counts and recorded requests. The registry
 * helpers write, clear and read the same WebServices preference key that the program uses.
 * RunWebLink writes a robot script into a temporary folder, starts the robot with the program's
 * path, waits at most two minutes, and parses the robot's tab-separated log into lines and
 * dialogs.
 */
#include "tests/integration/harness.h"

#include "foundation/cipher.h"
#include "foundation/encrypted_pref.h"
#include "foundation/string_converter.h"
#include "platform/unique_handle.h"
#include "tests/robot/text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace it {
namespace {

// The preference group that the registry paths below spell out under HKEY_CURRENT_USER.
constexpr wchar_t kGroup[] = L"Plugins\\WebServices";

// Gives an empty string when the variable is unset or its value needs 4096 characters or more: in
// that case GetEnvironmentVariableW returns the size it would need, which the n < 4096 test
// rejects.
std::wstring Env(const wchar_t* name) {
    wchar_t buffer[4096];
    const DWORD n = ::GetEnvironmentVariableW(name, buffer, 4096);
    return n > 0 && n < 4096 ? std::wstring(buffer, n) : std::wstring();
}

std::wstring Wide(const std::string& utf8) {
    Tarnby::CP::CStringConverter c(utf8, Tarnby::CP::kUtf8);
    return c.Wide();
}

// Keeps letters, digits and - . _ ~ and percent-encodes every other byte in uppercase hex, so a
// space becomes %20 rather than '+', and a two-byte UTF-8 character becomes two %XX groups.
// Example: "a b@" gives "a%20b%40".
std::string UrlEncode(const std::string& value) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : value) {
        if (isalnum(b) || b == '-' || b == '.' || b == '_' || b == '~') {
            out.push_back(static_cast<char>(b));
        } else {
            out.push_back('%');
            // High nibble first, then low: byte 0x40 gives '4' then '0'.
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        }
    }
    return out;
}

// Any failure before the send returns status 0 and an empty body; callers see that as a zero count
// or a failed assertion.
HttpResult Request(const wchar_t* method, const std::string& url, const std::string& body) {
    HttpResult result;
    const std::wstring wideUrl = Wide(url);
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = 1;
    parts.dwUrlPathLength = 1;
    // Nonzero lengths with null pointers make InternetCrackUrlW point into wideUrl, which is why
    // host and path are copied into strings right away.
    parts.dwExtraInfoLength = 1;
    if (!::InternetCrackUrlW(wideUrl.c_str(), 0, 0, &parts)) return result;
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    // The extra info holds the "?..." part; without it every admin query parameter would be
    // dropped.
    if (parts.lpszExtraInfo) path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);

    platform::unique_hinternet session(::InternetOpenW(L"refloom-tests", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    platform::unique_hinternet connection(
        ::InternetConnectW(session.get(), host.c_str(), parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    // RELOAD and NO_CACHE_WRITE make each count or recorded request come from the server, so
    // repeated reads of the same URL never get a stale cached answer.
    platform::unique_hinternet request(::HttpOpenRequestW(connection.get(), method, path.c_str(), nullptr, nullptr,
                                                          nullptr, INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE,
                                                          0));
    const wchar_t* headers = L"Content-Type: application/x-www-form-urlencoded\r\n";
    // A header length of -1 tells WinINet the headers are null-terminated; an empty body sends
    // neither the form content type nor any body.
    if (!request || !::HttpSendRequestW(request.get(), body.empty() ? nullptr : headers, body.empty() ? 0 : -1L,
                                        body.empty() ? nullptr : const_cast<char*>(body.data()),
                                        static_cast<DWORD>(body.size())))
        return result;
    DWORD size = sizeof(result.status);
    ::HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &result.status, &size, nullptr);
    char buffer[8192];
    DWORD read = 0;
    while (::InternetReadFile(request.get(), buffer, sizeof(buffer), &read) && read > 0) result.body.append(buffer, read);
    return result;
}

std::wstring TempFolder() {
    wchar_t buffer[MAX_PATH];
    ::GetTempPathW(MAX_PATH, buffer);
    // GetTempPathW's result already ends in a backslash; CreateDirectoryW failing because the
    // folder exists is ignored, so every call can be made before writing into it.
    std::wstring folder = std::wstring(buffer) + L"refloom-it\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// The robot's log escapes backslash, tab and line breaks so that one dialog is one line.
std::string Unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out.push_back(field[i]);
            continue;
        }
        // Any other escaped character stands for itself, so a doubled backslash gives one
        // backslash, while a lone trailing backslash was kept above. Example: "a\tb" written with
        // a literal backslash gives "a", a tab, "b".
        const char next = field[++i];
        out.push_back(next == 'n' ? '\n' : next == 't' ? '\t' : next);
    }
    return out;
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t')) fields.push_back(Unescape(field));
    return fields;
}

}  // namespace

std::string Utf8(const std::wstring& wide) {
    Tarnby::CP::CStringConverter c(wide, Tarnby::CP::kUtf8);
    return c.Narrow();
}

// Empty when the variable is unset; the fixtures assert on that before any request. Paths are
// appended directly, so the address is expected to end in "/".
std::string ServerAddress() { return Utf8(Env(L"REFLOOM_SERVER_ADDRESS")); }

HttpResult HttpGet(const std::string& url) { return Request(L"GET", url, ""); }

// Fields are joined in the given order; an empty list gives an empty body, so Request then sends
// no content type.
HttpResult HttpPost(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (const auto& [name, value] : fields) {
        if (!body.empty()) body += '&';
        body += UrlEncode(name) + '=' + UrlEncode(value);
    }
    return Request(L"POST", url, body);
}

void AddUser(const std::string& email, const std::string& password) {
    const HttpResult r = HttpPost(ServerAddress() + "admin/users", {{"email", email}, {"password", password}});
    // A failing ASSERT inside this void helper records a fatal failure and returns only from the
    // helper, not from the calling test.
    ASSERT_TRUE(r.status == 200 || r.status == 201) << "admin/users answered " << r.status;
}

int RequestCount(const std::string& operation) {
    // atoi gives 0 for an empty or non-numeric body, so an unreachable server reads as zero
    // requests.
    return std::atoi(HttpGet(ServerAddress() + "admin/requests/count?op=" + operation).body.c_str());
}

std::string LastRequest(const std::string& operation) {
    return HttpGet(ServerAddress() + "admin/requests?op=" + operation).body;
}

int LibraryCount(const std::string& email) {
    return std::atoi(HttpGet(ServerAddress() + "admin/library/count?email=" + UrlEncode(email)).body.c_str());
}

void QueueReply(const std::string& pathSuffix, int status, const std::string& contentType, const std::string& body,
                const std::string& location) {
    // Each value is url-encoded by HttpPost; an empty location is still sent as an empty field.
    const HttpResult r = HttpPost(ServerAddress() + "admin/next-reply", {{"path_suffix", pathSuffix},
                                                                         {"status", std::to_string(status)},
                                                                         {"content_type", contentType},
                                                                         {"body", body},
                                                                         {"location", location}});
    ASSERT_LT(r.status, 300u);
}

std::string LastRequestHeader(const std::string& operation, const std::string& header) {
    // Operation and header name go into the query without encoding, so they must already be
    // URL-safe.
    return HttpGet(ServerAddress() + "admin/requests/header?op=" + operation + "&name=" + header).body;
}

void StoreServerAddress(const std::wstring& address) {
    // The root is set on every call, so this works whichever preference helper a test calls first.
    Common::SetPreferenceRoot(L"Tarnby Software", L"Refloom");
    Common::CPrefString(kGroup, L"Server Address", L"").SetValue(address.c_str());
}

void StoreCredentials(const std::wstring& email, const std::wstring& password) {
    Common::SetPreferenceRoot(L"Tarnby Software", L"Refloom");
    Tarnby::CP::CheckCipherProvider();
    Common::CPrefString(kGroup, L"Email Address", L"").SetValue(email.c_str());
    Common::CEncryptedPrefString(kGroup, L"User Password", L"").SetValue(password.c_str());
}

void ClearPreferences() {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Tarnby Software\\Refloom\\Plugins\\WebServices");
}

void ClearSessionRecord() {
    ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Tarnby Software\\Refloom\\Plugins\\WebServices\\Shared\\Session");
}

bool ReadSessionRecord(std::wstring& record) {
    platform::unique_hkey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tarnby Software\\Refloom\\Plugins\\WebServices\\Shared\\Session",
                        0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return false;
    wchar_t buffer[4096] = {};
    // Reads the key's unnamed value. One wchar_t is held back and the buffer starts zeroed, so the
    // text stays terminated even when the stored value has no terminator; of the 8192-byte buffer,
    // 8190 bytes are offered, and a longer value fails with false.
    DWORD size = sizeof(buffer) - sizeof(wchar_t);
    if (::RegQueryValueExW(key.get(), nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return false;
    record.assign(buffer);
    return true;
}

std::wstring WriteTempFile(const std::wstring& name, const std::string& bytes) {
    // CREATE_ALWAYS replaces any earlier file of that name; a failed open or write is not
    // reported, and the path is returned either way.
    const std::wstring path = TempFolder() + name;
    platform::unique_file file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file) ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    return path;
}

RobotRun RunWebLink(const std::wstring& commandLine, const std::vector<std::string>& script) {
    RobotRun run;
    std::string scriptText;
    // One robot action per line, each ending in "\n".
    for (const std::string& action : script) scriptText += action + "\n";
    const std::wstring scriptPath = WriteTempFile(L"robot.script", scriptText);
    const std::wstring logPath = TempFolder() + L"robot.log";
    ::DeleteFileW(logPath.c_str());

    const std::wstring robotExe = Env(L"REFLOOM_ROBOT_EXE");
    const std::wstring weblinkExe = Env(L"REFLOOM_WEBLINK_EXE");
    std::wstring line = robot::BuildCommandLine(
        {robotExe, L"--script", scriptPath, L"--log", logPath, L"--idle-timeout", L"30", L"--raw-args", commandLine,
         L"--", weblinkExe},
        nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // CreateProcessW may write into the command-line buffer, which is why the non-const
    // line.data() is passed.
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        ADD_FAILURE() << "robot.exe could not be started";
        return run;
    }
    platform::unique_handle process(info.hProcess), thread(info.hThread);
    // 120000 ms is two minutes; on timeout the robot is killed and given ten more seconds to end
    // before its exit code is read.
    if (::WaitForSingleObject(process.get(), 120000) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), 1);
        ::WaitForSingleObject(process.get(), 10000);
        ADD_FAILURE() << "the robot did not end within two minutes";
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    run.robotExit = static_cast<int>(code);

    std::ifstream log(logPath.c_str(), std::ios::binary);
    // Every line is kept in run.log; only lines whose first field is DIALOG and that have a
    // caption become dialogs, with an empty text when the third field is absent.
    for (std::string entry; std::getline(log, entry);) {
        run.log.push_back(entry);
        const auto fields = SplitTabs(entry);
        if (fields.size() >= 2 && fields[0] == "DIALOG")
            run.dialogs.push_back({fields[1], fields.size() > 2 ? fields[2] : std::string()});
    }
    return run;
}

}  // namespace it
