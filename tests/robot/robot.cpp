// robot.exe: runs a program under test, records every dialog it shows and answers it from a script,
// so that a test sees what a person would see and gives the answers a person would give.
#include "platform/unique_handle.h"
#include "platform/win.h"
#include "tests/robot/dialog.h"
#include "tests/robot/options.h"
#include "tests/robot/script.h"
#include "tests/robot/text.h"

#include <set>
#include <string>
#include <vector>

namespace {

using robot::Action;
using robot::ActionKind;

// Setup failures, such as an unreadable script or log or a program that will not start, also
// return kUsage; at the end of a run a timeout outranks a failure, which outranks unused actions.
enum ExitCode : int {
    kClean = 0,
    kUsage = 1,
    kUnusedActions = 2,
    kUnscriptedOrMismatch = 3,
    kTimedOut = 4,
};

// Each pass of the watch loop waits at most this long for the program to end before it looks for
// dialogs again.
constexpr DWORD kPollMs = 50;

// The first call measures the UTF-8 size in bytes and the second fills a string of exactly that
// size; empty input returns at once without calling the API.
std::string ToUtf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), narrow.data(), size, nullptr,
                          nullptr);
    return narrow;
}

std::wstring FromUtf8(const std::string& narrow) {
    if (narrow.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, narrow.data(), static_cast<int>(narrow.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, narrow.data(), static_cast<int>(narrow.size()), wide.data(), size);
    return wide;
}

// GetConsoleMode succeeds only for a console, which takes UTF-16 directly; a redirected handle
// such as a file or pipe gets UTF-8 bytes instead.
void WriteOut(HANDLE stream, const std::wstring& text) {
    DWORD mode = 0, written = 0;
    if (::GetConsoleMode(stream, &mode)) {
        ::WriteConsoleW(stream, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    } else {
        const std::string utf8 = ToUtf8(text);
        ::WriteFile(stream, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    }
}

// Reads in 4096-byte chunks until ReadFile gives no more bytes or fails; false comes only from a
// file that cannot be opened.
bool ReadFileUtf8(const std::wstring& path, std::string& content) {
    platform::unique_file file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    std::string read;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) read.append(buffer, got);
    content = read;
    return true;
}

// One line per event, flushed to disk at once, so that a run that is killed still leaves its story.
class Log {
public:
    // CREATE_ALWAYS empties a log left by an earlier run, and FILE_SHARE_READ lets others read the
    // log while the run is still going.
    bool Open(const std::wstring& path) {
        file_.reset(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        return static_cast<bool>(file_);
    }
    // Fields are escaped here; the tag is one of the fixed words of the log.
    void Line(const char* tag, const std::vector<std::string>& fieldsUtf8 = {}) {
        // Each field follows a tab and is escaped, so a field holding "a\tb" is written as a\\tb
        // and cannot split the line.
        std::string line = tag;
        for (const std::string& f : fieldsUtf8) line += "\t" + robot::EscapeForLog(f);
        line += "\n";
        DWORD written = 0;
        ::WriteFile(file_.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }

private:
    platform::unique_file file_;
};

// Walks the script with next_ as a cursor: each dialog uses up any Expect actions that come next,
// then one answering action, and any disagreement sets the sticky failed_ flag.
class Session {
public:
    Session(const robot::Options& options, std::vector<Action> actions, Log& log)
        : options_(options), actions_(std::move(actions)), log_(log) {}

    void Answer(HWND dialog) {
        robot::DialogView view;
        // A dialog that cannot be read is skipped, and because the caller has already recorded it
        // as answered, it is not tried again.
        if (!robot::ReadDialog(dialog, view)) return;
        log_.Line("DIALOG", {ToUtf8(view.caption), ToUtf8(view.text)});
        if (options_.print) {
            WriteOut(::GetStdHandle(STD_OUTPUT_HANDLE), L"== " + view.caption + L" ==\n" + view.text + L"\n");
        }

        // Consecutive Expect actions are each compared with this one dialog: for "expect A",
        // "expect B", "ok" and a dialog captioned A, the first logs ACTION, the second logs
        // MISMATCH, and then "ok" answers it.
        while (next_ < actions_.size() && actions_[next_].kind == ActionKind::Expect) {
            const Action& expect = actions_[next_++];
            if (FromUtf8(expect.caption) == view.caption) {
                log_.Line("ACTION", {robot::Describe(expect)});
            } else {
                log_.Line("MISMATCH", {expect.caption, ToUtf8(view.caption)});
                failed_ = true;
            }
        }
        // Once the script is used up, the dialog is logged as UNSCRIPTED, fails the run unless
        // --lenient was given, and is closed by Fallback.
        if (next_ == actions_.size()) {
            log_.Line("UNSCRIPTED");
            if (!options_.lenient) failed_ = true;
            Fallback(dialog);
            return;
        }

        const Action& action = actions_[next_++];
        // The && stops at the e-mail field, so the password is not set when the e-mail control is
        // missing; either failure counts as a mismatch.
        if (action.kind == ActionKind::Login &&
            !(robot::SetControlText(dialog, kEmailControl, FromUtf8(action.email)) &&
              robot::SetControlText(dialog, kPasswordControl, FromUtf8(action.password)))) {
            log_.Line("MISMATCH", {robot::Describe(action), "no sign-in fields"});
            failed_ = true;
            Fallback(dialog);
            return;
        }
        log_.Line("ACTION", {robot::Describe(action)});
        // Cancel presses IDCANCEL, while Ok and Login both press the button that OkButtonId picks.
        robot::PressButton(dialog, action.kind == ActionKind::Cancel ? IDCANCEL : robot::OkButtonId(dialog));
    }

    bool Failed() const { return failed_; }

    // Logs what was never used; true when something was.
    bool ReportUnused() {
        // Lists every action from the cursor to the end.
        for (std::size_t i = next_; i < actions_.size(); ++i) log_.Line("UNUSED", {robot::Describe(actions_[i])});
        return next_ < actions_.size();
    }

private:
    // These are the same numbers as IDC_EMAIL and IDC_PASSWORD in the test program's resource
    // header.
    static constexpr int kEmailControl = 1008;
    static constexpr int kPasswordControl = 1009;

    // Whatever the script did not foresee is closed the safe way, so that a test never hangs on it.
    void Fallback(HWND dialog) {
        // Prefers Cancel when the dialog has one and otherwise presses its OK button; either
        // choice is logged as an ACTION.
        const bool cancel = robot::HasControl(dialog, IDCANCEL);
        log_.Line("ACTION", {cancel ? "cancel" : "ok"});
        robot::PressButton(dialog, cancel ? IDCANCEL : robot::OkButtonId(dialog));
    }

    // Only a reference is held here, so the Options must outlive the Session, as they do in Run.
    const robot::Options& options_;
    std::vector<Action> actions_;
    Log& log_;
    // Index of the next action not yet used; it only moves forward.
    std::size_t next_ = 0;
    bool failed_ = false;
};

// The current block is a run of NUL-terminated strings ended by an empty one, so the loop steps by
// each entry's length plus one; the merged block is built the same way, so {"A=1","B=2"} becomes
// A=1\0B=2\0\0.
std::vector<wchar_t> EnvironmentBlock(const std::vector<std::wstring>& overrides) {
    std::vector<std::wstring> current;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* p = block; *p; p += current.back().size() + 1) current.emplace_back(p);
        ::FreeEnvironmentStringsW(block);
    }
    std::vector<wchar_t> merged;
    for (const std::wstring& entry : robot::MergeEnvironment(current, overrides)) {
        merged.insert(merged.end(), entry.begin(), entry.end());
        merged.push_back(L'\0');
    }
    merged.push_back(L'\0');
    return merged;
}

// The script is read and parsed and the log is opened before the program starts, so a bad script
// never launches it.
int Run(const robot::Options& options) {
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    std::string scriptText;
    if (!ReadFileUtf8(options.scriptPath, scriptText)) {
        WriteOut(err, L"robot: cannot read the script " + options.scriptPath + L"\n");
        return kUsage;
    }
    std::vector<Action> actions;
    robot::ScriptError scriptError;
    if (!robot::ParseScript(scriptText, actions, scriptError)) {
        WriteOut(err, options.scriptPath + L"(" + std::to_wstring(scriptError.line) + L"): " +
                          FromUtf8(scriptError.message) + L"\n");
        return kUsage;
    }
    Log log;
    if (!log.Open(options.logPath)) {
        WriteOut(err, L"robot: cannot write the log " + options.logPath + L"\n");
        return kUsage;
    }

    std::wstring commandLine =
        robot::BuildCommandLine(options.program, options.rawArguments ? &*options.rawArguments : nullptr);
    std::vector<wchar_t> environment;
    // An empty vector passes nullptr below, and the child then inherits the robot's environment
    // unchanged.
    if (!options.environment.empty()) environment = EnvironmentBlock(options.environment);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // CREATE_UNICODE_ENVIRONMENT is required because the block is made of wchar_t; TRUE lets the
    // child inherit the robot's inheritable handles.
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                          environment.empty() ? nullptr : environment.data(), nullptr, &startup, &info)) {
        const DWORD error = ::GetLastError();
        log.Line("ERROR", {"cannot start " + ToUtf8(commandLine), std::to_string(error)});
        WriteOut(err, L"robot: cannot start " + commandLine + L" (error " + std::to_wstring(error) + L")\n");
        return kUsage;
    }
    // Both handles are wrapped so that every return path closes them.
    platform::unique_handle process(info.hProcess);
    platform::unique_handle thread(info.hThread);

    Session session(options, std::move(actions), log);
    std::set<HWND> answered;
    ULONGLONG lastActivity = ::GetTickCount64();
    bool timedOut = false;
    while (::WaitForSingleObject(process.get(), kPollMs) == WAIT_TIMEOUT) {
        // Destroyed windows are dropped from the set, so a new dialog that reuses an old handle
        // value is still answered.
        for (auto it = answered.begin(); it != answered.end();) {
            it = ::IsWindow(*it) ? std::next(it) : answered.erase(it);
        }
        // At most one dialog is answered per pass; a disabled dialog is neither answered nor
        // recorded.
        for (HWND dialog : robot::VisibleDialogsOf(info.dwProcessId)) {
            // A disabled dialog waits for a modal one above it; it is answered once that one is gone.
            if (answered.count(dialog) || !::IsWindowEnabled(dialog)) continue;
            answered.insert(dialog);
            session.Answer(dialog);
            lastActivity = ::GetTickCount64();
            break;  // the answer changes what is on screen; look again
        }
        // The idle clock restarts with each answered dialog; with the default of 60 seconds the
        // program is killed after 60000 ms without one, and the wait makes sure it has ended
        // before TIMEOUT is logged.
        if (::GetTickCount64() - lastActivity > options.idleTimeoutSeconds * 1000ULL) {
            ::TerminateProcess(process.get(), ERROR_TIMEOUT);
            ::WaitForSingleObject(process.get(), INFINITE);
            log.Line("TIMEOUT");
            timedOut = true;
            break;
        }
    }
    // The exit code is logged only when the program ended by itself.
    if (!timedOut) {
        DWORD code = 0;
        ::GetExitCodeProcess(process.get(), &code);
        log.Line("EXIT", {std::to_string(code)});
    }
    // Unused actions are reported even after a timeout, so the log shows what the script still
    // expected.
    const bool unused = session.ReportUnused();
    if (timedOut) return kTimedOut;
    if (session.Failed()) return kUnscriptedOrMismatch;
    return unused ? kUnusedActions : kClean;
}

}  // namespace

// The arguments come as UTF-16 from CommandLineToArgvW with the robot's own name dropped; if the
// split fails, the list stays empty and the parse fails for lack of --script.
int main() {
    int count = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::wstring> arguments;
    for (int i = 1; argv && i < count; ++i) arguments.emplace_back(argv[i]);
    ::LocalFree(argv);

    robot::Options options;
    std::wstring problem;
    if (!robot::ParseOptions(arguments, options, problem)) {
        // The problem is printed together with the usage text.
        WriteOut(::GetStdHandle(STD_ERROR_HANDLE), L"robot: " + problem + L"\n" + robot::kUsage);
        return kUsage;
    }
    return Run(options);
}
