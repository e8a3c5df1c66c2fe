// robot.exe against robot_target.exe: what the robot logs must be what the program showed, and what the
// program received must be what the script said. The files sit in a folder with a blank in its name,
// so that every path on the way has to be quoted right.
#include "platform/unique_handle.h"
#include "platform/win.h"
#include "tests/robot/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps everything through the last slash or backslash; with neither, npos + 1 wraps to 0 and the
// result is empty.
std::wstring Folder(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/") + 1); }

// The folder of the running test executable, where robot.exe and robot_target.exe are looked for.
std::wstring BuildFolder() {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    return Folder(self);
}

// Creates or truncates the file, with no sharing while it is open; the result is true only if it
// opened and WriteFile reported success.
bool WriteAll(const std::wstring& path, const std::string& bytes) {
    platform::unique_file file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// Returns "<missing>" when the file cannot be opened, which is what cases expect for a file that
// must not exist. Reads 4 KB at a time until ReadFile fails or reports zero bytes at end of file.
std::string ReadAll(const std::wstring& path) {
    platform::unique_file file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return "<missing>";
    std::string content;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
    return content;
}

// How the target is started: its arguments quoted by the robot, or handed over as one raw text.
enum class Start { Quoted, Raw, Hang };

// One robot run: the script, the robot options added for it, how the target is started, the
// robot's expected exit code, the exact log, the target's output file, and what the robot printed
// to stdout (empty when nothing).
struct Case {
    const char* name;
    std::string script;
    std::vector<std::wstring> robotOptions;
    Start start;
    int robotExit;
    std::string log;
    std::string output;  // what the target wrote down; empty when it never got there
    std::string printed;
};

// Makes gtest show only the case name in failure output instead of dumping the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Log lines are tab-separated, and the dialog text goes through log escaping: the path's
// backslashes show doubled, CR LF as \n and the tab as \t. The first case's printed text shows the
// same dialog unescaped.
const std::string kFirstBox =
    "DIALOG\tRefloom Online\tThe file C:\\\\refs\\\\a.ris is ready.\\nSend it?\\tNow.\n";
// The login dialog's two labels joined by " | ".
const std::string kLoginDialog = "DIALOG\tRefloom Login\tE-mail address: | Password:\n";
const std::string kCancelledBox = "DIALOG\tRefloom Online\tSign-in cancelled.\n";

// In these runs the target exits with 7 and the log ends with EXIT 7 unless the run times out.
// Script actions left over are listed after EXIT as UNUSED. MISMATCH gives the expected value,
// then what was found, and the dialog is still answered. The login password is masked in the log
// but reaches the target decoded: the script's "pa ss\\w\"d" arrives as pa ss\w"d. Exit codes
// here: 0 for a clean or --lenient run, 2 with unused actions, 3 after an unscripted dialog or a
// mismatch, 4 on timeout.
const Case kCases[] = {
    {"login with typed values",
     "# the upload asks, the sign-in follows\n"
     "expect Refloom Online\nok\n\nexpect Refloom Login\nlogin user@example.com \"pa ss\\\\w\\\"d\"\nok\n",
     {L"--env", L"ROBOT_TARGET_NOTE=from robot", L"--print"},
     Start::Quoted,
     0,
     kFirstBox + "ACTION\texpect Refloom Online\nACTION\tok\n" + kLoginDialog +
         "ACTION\texpect Refloom Login\nACTION\tlogin user@example.com ****\n"
         "DIALOG\tRefloom Online\tSigned in as user@example.com.\nACTION\tok\nEXIT\t7\n",
     "note=from robot\nbox1=1\nlogin=1 email=user@example.com password=pa ss\\w\"d\nbox2=1\n",
     "== Refloom Online ==\nThe file C:\\refs\\a.ris is ready.\r\nSend it?\tNow.\n"
     "== Refloom Login ==\nE-mail address: | Password:\n"
     "== Refloom Online ==\nSigned in as user@example.com.\n"},
    {"login with an empty e-mail address, target started from raw arguments",
     "ok\nlogin \"\" secret\nok\n",
     {},
     Start::Raw,
     0,
     kFirstBox + "ACTION\tok\n" + kLoginDialog + "ACTION\tlogin \"\" ****\n" +
         "DIALOG\tRefloom Online\tSigned in as .\nACTION\tok\nEXIT\t7\n",
     "note=\nbox1=1\nlogin=1 email= password=secret\nbox2=1\n",
     ""},
    {"cancel",
     "ok\ncancel\nok\n",
     {},
     Start::Quoted,
     0,
     kFirstBox + "ACTION\tok\n" + kLoginDialog + "ACTION\tcancel\n" + kCancelledBox + "ACTION\tok\nEXIT\t7\n",
     "note=\nbox1=1\nlogin=2 email= password=\nbox2=1\n",
     ""},
    {"unscripted dialogs are cancelled where they can be, and fail the run",
     "ok\n",
     {},
     Start::Quoted,
     3,
     kFirstBox + "ACTION\tok\n" + kLoginDialog + "UNSCRIPTED\nACTION\tcancel\n" + kCancelledBox +
         "UNSCRIPTED\nACTION\tok\nEXIT\t7\n",
     "note=\nbox1=1\nlogin=2 email= password=\nbox2=1\n",
     ""},
    {"unscripted dialogs pass with --lenient",
     "ok\n",
     {L"--lenient"},
     Start::Quoted,
     0,
     kFirstBox + "ACTION\tok\n" + kLoginDialog + "UNSCRIPTED\nACTION\tcancel\n" + kCancelledBox +
         "UNSCRIPTED\nACTION\tok\nEXIT\t7\n",
     "note=\nbox1=1\nlogin=2 email= password=\nbox2=1\n",
     ""},
    {"unused actions",
     "ok\ncancel\nok\nok\nlogin a b\n",
     {},
     Start::Quoted,
     2,
     kFirstBox + "ACTION\tok\n" + kLoginDialog + "ACTION\tcancel\n" + kCancelledBox +
         "ACTION\tok\nEXIT\t7\nUNUSED\tok\nUNUSED\tlogin a ****\n",
     "note=\nbox1=1\nlogin=2 email= password=\nbox2=1\n",
     ""},
    {"caption mismatch still answers the dialog",
     "expect Refloom Login\nok\ncancel\nok\n",
     {},
     Start::Quoted,
     3,
     kFirstBox + "MISMATCH\tRefloom Login\tRefloom Online\nACTION\tok\n" + kLoginDialog + "ACTION\tcancel\n" +
         kCancelledBox + "ACTION\tok\nEXIT\t7\n",
     "note=\nbox1=1\nlogin=2 email= password=\nbox2=1\n",
     ""},
    {"login into a dialog without sign-in fields",
     "login a b\ncancel\nok\n",
     {},
     Start::Quoted,
     3,
     kFirstBox + "MISMATCH\tlogin a ****\tno sign-in fields\nACTION\tok\n" + kLoginDialog + "ACTION\tcancel\n" +
         kCancelledBox + "ACTION\tok\nEXIT\t7\n",
     "note=\nbox1=1\nlogin=2 email= password=\nbox2=1\n",
     ""},
    {"a program that never ends is ended",
     "ok\n",
     {L"--idle-timeout", L"1"},
     Start::Hang,
     4,
     "TIMEOUT\nUNUSED\tok\n",
     "",
     ""},
};

// Each test process gets its own folder under the temp path, with blanks in its name; an existing
// folder is accepted. The four files are deleted first, so a stale out.txt cannot satisfy a case.
class RobotRun : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        folder_ = std::wstring(temp) + L"robot run " + std::to_wstring(::GetCurrentProcessId()) + L"\\";
        ASSERT_TRUE(::CreateDirectoryW(folder_.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
        for (const wchar_t* name : {L"script.txt", L"log.txt", L"out.txt", L"printed.txt"}) {
            ::DeleteFileW((folder_ + name).c_str());
        }
    }
    // The files go before RemoveDirectoryW, which removes only an empty folder.
    void TearDown() override {
        for (const wchar_t* name : {L"script.txt", L"log.txt", L"out.txt", L"printed.txt"}) {
            ::DeleteFileW((folder_ + name).c_str());
        }
        ::RemoveDirectoryW(folder_.c_str());
    }
    std::wstring folder_;
};

TEST_P(RobotRun, LogsWhatWasShownAndAnswersFromTheScript) {
    const Case& c = GetParam();
    ASSERT_TRUE(WriteAll(folder_ + L"script.txt", c.script));

    const std::wstring target = BuildFolder() + L"robot_target.exe";
    const std::wstring output = folder_ + L"out.txt";
    std::vector<std::wstring> arguments = {BuildFolder() + L"robot.exe", L"--script", folder_ + L"script.txt",
                                           L"--log", folder_ + L"log.txt", L"--idle-timeout", L"30"};
    // Case options follow the fixed ones, so the hang case passes --idle-timeout a second time
    // after the 30.
    arguments.insert(arguments.end(), c.robotOptions.begin(), c.robotOptions.end());
    switch (c.start) {
        case Start::Quoted:
            arguments.insert(arguments.end(), {L"--", target, output});
            break;
        case Start::Raw:
            // The output path is quoted by hand because raw text reaches the target verbatim and
            // the path contains blanks.
            arguments.insert(arguments.end(), {L"--raw-args", L"\"" + output + L"\"", L"--", target});
            break;
        case Start::Hang:
            arguments.insert(arguments.end(), {L"--", target, output, L"--hang"});
            break;
    }
    // The robot's own command line uses the same quoting the core tests check.
    std::wstring commandLine = robot::BuildCommandLine(arguments, nullptr);

    // The handle is inheritable, and CreateProcessW is told to inherit handles, so the robot's
    // stdout lands in printed.txt.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    platform::unique_file printed(::CreateFileW((folder_ + L"printed.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                                &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(printed);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = printed.get();
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                 &info))
        << ::GetLastError();
    platform::unique_handle process(info.hProcess), thread(info.hThread);
    printed.reset();
    // Waits with no limit; in the hang case only the robot's idle timeout ends the run.
    ASSERT_EQ(::WaitForSingleObject(process.get(), INFINITE), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.get(), &exitCode);

    EXPECT_EQ(ReadAll(folder_ + L"log.txt"), c.log);
    EXPECT_EQ(exitCode, static_cast<DWORD>(c.robotExit));
    // An empty expectation means the target never wrote its file, so ReadAll must report
    // "<missing>".
    EXPECT_EQ(ReadAll(output), c.output.empty() ? "<missing>" : c.output);
    EXPECT_EQ(ReadAll(folder_ + L"printed.txt"), c.printed);
}

// Non-alphanumeric characters become '_', so "login with typed values" becomes
// login_with_typed_values, as gtest names need; the unsigned char cast keeps isalnum defined for
// UTF-8 bytes.
INSTANTIATE_TEST_SUITE_P(Scripts, RobotRun, testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(RobotCommandLine, BadScriptStopsBeforeTheProgramStarts) {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    const std::wstring script = std::wstring(temp) + L"robot bad script.txt";
    const std::wstring log = std::wstring(temp) + L"robot bad script.log";
    const std::wstring output = std::wstring(temp) + L"robot bad script.out";
    ::DeleteFileW(log.c_str());
    ::DeleteFileW(output.c_str());
    ASSERT_TRUE(WriteAll(script, "ok\npress the button\n"));
    std::wstring commandLine = robot::BuildCommandLine(
        {BuildFolder() + L"robot.exe", L"--script", script, L"--log", log, L"--", BuildFolder() + L"robot_target.exe",
         output},
        nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &info));
    platform::unique_handle process(info.hProcess), thread(info.hThread);
    ::WaitForSingleObject(process.get(), INFINITE);
    DWORD exitCode = 0;
    ::GetExitCodeProcess(process.get(), &exitCode);
    EXPECT_EQ(exitCode, 1u);
    EXPECT_EQ(::GetFileAttributesW(output.c_str()), INVALID_FILE_ATTRIBUTES);
    ::DeleteFileW(script.c_str());
    ::DeleteFileW(log.c_str());
}

}  // namespace
