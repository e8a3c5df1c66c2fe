// robot_target.exe: the program the robot's own tests drive. It asks what the export helper asks - a
// message box, the sign-in dialog, a closing message box - and writes down every answer it got, so a
// test can compare what the robot claims it did with what the program received.
// Usage: robot_target OUTPUT_FILE [--hang]     (--hang: show nothing and never end)
#include "platform/unique_handle.h"
#include "platform/win.h"
#include "tests/robot/target_resource.h"

#include <string>

namespace {

// Filled only when OK is pressed; after a cancel both fields stay empty.
struct Credentials {
    std::wstring email, password;
};

// The buffer has room for the terminator, then shrinks to the number of characters GetDlgItemTextW
// copied.
std::wstring ControlText(HWND dialog, int id) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(::GetDlgItem(dialog, id))) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetDlgItemTextW(dialog, id, text.data(), static_cast<int>(text.size()))));
    return text;
}

// WM_INITDIALOG stores the Credentials pointer passed through DialogBoxParamW in DWLP_USER, and OK
// reads it back to copy both fields before closing; returning FALSE leaves every other message to
// the dialog manager.
INT_PTR CALLBACK LoginProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            ::SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                auto* credentials = reinterpret_cast<Credentials*>(::GetWindowLongPtrW(dialog, DWLP_USER));
                credentials->email = ControlText(dialog, IDC_EMAIL);
                credentials->password = ControlText(dialog, IDC_PASSWORD);
                ::EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                ::EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            break;
    }
    return FALSE;
}

void Append(std::wstring& out, const std::wstring& line) { out += line + L"\n"; }

}  // namespace

int main() {
    int count = 0;
    LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    // A missing output path ends the program with 1 before anything is shown.
    if (!argv || count < 2) return 1;
    const std::wstring outputPath = argv[1];
    const bool hang = count > 2 && std::wstring(argv[2]) == L"--hang";
    ::LocalFree(argv);
    // With --hang nothing is shown and the program never exits, so only the robot's idle timeout
    // can end it.
    if (hang) ::Sleep(INFINITE);

    std::wstring record;
    // At most 63 characters of ROBOT_TARGET_NOTE are read, which lets a test see whether an --env
    // override reached the child.
    wchar_t note[64] = {};
    ::GetEnvironmentVariableW(L"ROBOT_TARGET_NOTE", note, 64);
    Append(record, L"note=" + std::wstring(note));

    const int first = ::MessageBoxW(nullptr, L"The file C:\\refs\\a.ris is ready.\r\nSend it?\tNow.",
                                    L"Refloom Online", MB_OK | MB_ICONWARNING);
    // Each answer becomes one key=value line, in the order the dialogs appeared.
    Append(record, L"box1=" + std::to_wstring(first));

    Credentials credentials;
    const INT_PTR login = ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_LOGIN), nullptr,
                                            &LoginProc, reinterpret_cast<LPARAM>(&credentials));
    Append(record, L"login=" + std::to_wstring(login) + L" email=" + credentials.email + L" password=" +
                       credentials.password);

    // The text of the second box depends on how the sign-in dialog was closed, so a test can see
    // which path was taken.
    const std::wstring outcome =
        login == IDOK ? L"Signed in as " + credentials.email + L"." : std::wstring(L"Sign-in cancelled.");
    const int second = ::MessageBoxW(nullptr, outcome.c_str(), L"Refloom Online", MB_OK);
    Append(record, L"box2=" + std::to_wstring(second));

    // The record is converted to UTF-8 with the same measure-then-fill pair of calls.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, record.data(), static_cast<int>(record.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, record.data(), static_cast<int>(record.size()), utf8.data(), size, nullptr,
                          nullptr);
    platform::unique_file file(::CreateFileW(outputPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (!file || !::WriteFile(file.get(), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr)) return 1;
    // Success returns 7 and any failure returns 1, so the robot's EXIT line shows whether the
    // record was written.
    return 7;
}
