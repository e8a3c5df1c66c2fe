/*
 * Drives the real sign-in dialog as a user would: each test runs it modally on the test thread
 * while a second thread finds its window, fills or inspects controls and ends it. The tests check
 * what OnOK copies out, the edit limits and cut, the layout in dialog units and that a click on
 * the sign-up line reaches the link's opener.
 */
#include "client/signin/login_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// Polls up to 200 times, 25 ms apart, for a visible dialog-class window with the sign-in title.
// The process check skips same-titled windows of other processes, and with several matches the
// last one enumerated wins. Returns null if none appears.
HWND WaitForDialog() {
    for (int i = 0; i < 200; ++i) {
        HWND found = nullptr;
        for (HWND w = ::FindWindowW(L"#32770", L"Refloom Login"); w; w = ::FindWindowExW(nullptr, w, L"#32770", L"Refloom Login")) {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(w, &pid);
            if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(w)) found = w;
        }
        if (found) return found;
        ::Sleep(25);
    }
    return nullptr;
}

// Runs the dialog on this thread while `drive` acts on it from another, as a person would.
INT_PTR RunDialog(client::CLoginDlg& dialog, const std::function<void(HWND)>& drive) {
    // The driver must end the dialog with OK or Cancel, since DoModal below blocks until it does
    // and join runs only after that. Messages the driver sends are handled on this thread, inside
    // the dialog's modal loop.
    std::thread driver([&] {
        HWND hwnd = WaitForDialog();
        if (hwnd) drive(hwnd);
        else ADD_FAILURE() << "the sign-in dialog did not appear";
    });
    const INT_PTR result = dialog.DoModal();
    driver.join();
    return result;
}

// Converts a rectangle in dialog template units to pixels for this dialog's font, so the layout
// checks hold at any DPI.
RECT DialogUnits(HWND dialog, int x, int y, int w, int h) {
    RECT r{x, y, x + w, y + h};
    ::MapDialogRect(dialog, &r);
    return r;
}

// The control's screen rectangle, mapped as two points into the dialog's client coordinates to
// match DialogUnits.
RECT ClientRectOf(HWND dialog, int id) {
    RECT r{};
    HWND item = ::GetDlgItem(dialog, id);
    ::GetWindowRect(item, &r);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

TEST(LoginDialog, OkTakesTheTypedTextsAndCancelTakesNothing) {
    client::CLoginDlg ok(::GetModuleHandleW(nullptr), L"http://lib.test/app?func=showRegister&");
    const INT_PTR okResult = RunDialog(ok, [](HWND d) {
        ::SetDlgItemTextW(d, client::IDC_EMAIL, L"ann@example.org");
        ::SetDlgItemTextW(d, client::IDC_PASSWORD, L"p\u00e4ss");
        ::SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(okResult, IDOK);
    EXPECT_EQ(ok.m_email, L"ann@example.org");
    EXPECT_EQ(ok.m_password, L"p\u00e4ss");

    // Cancel never reaches OnOK, the only place that copies the edit texts, so the members keep
    // their empty defaults despite the typed text.
    client::CLoginDlg cancel(::GetModuleHandleW(nullptr), L"");
    const INT_PTR cancelResult = RunDialog(cancel, [](HWND d) {
        ::SetDlgItemTextW(d, client::IDC_EMAIL, L"typed");
        ::SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(cancelResult, IDCANCEL);
    EXPECT_EQ(cancel.m_email, L"");
}

TEST(LoginDialog, TextsAreLimitedTo100Characters) {
    client::CLoginDlg dialog(::GetModuleHandleW(nullptr), L"");
    // SetDlgItemText is not held to the edit limit, so 150 characters reach the control and only
    // OnOK's substr cuts them to 100.
    RunDialog(dialog, [](HWND d) {
        EXPECT_EQ(::SendDlgItemMessageW(d, client::IDC_EMAIL, EM_GETLIMITTEXT, 0, 0), 100);
        EXPECT_EQ(::SendDlgItemMessageW(d, client::IDC_PASSWORD, EM_GETLIMITTEXT, 0, 0), 100);
        ::SetDlgItemTextW(d, client::IDC_EMAIL, std::wstring(150, L'e').c_str());
        ::SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(dialog.m_email.size(), 100u);
}

TEST(LoginDialog, PluginLayoutAndSignUpLink) {
    std::wstring opened;
    // The opener stands in for the browser call, so the test records the link's target instead of
    // opening it.
    platform::CStaticLink::SetOpener([&](const std::wstring& target) { opened = target; });
    const std::wstring signUp = L"http://lib.test/app?func=showRegister&";
    client::CLoginDlg dialog(::GetModuleHandleW(nullptr), signUp);
    RunDialog(dialog, [&](HWND d) {
        const struct {
            int id, x, y, w, h;
        } controls[] = {
            {client::IDC_EMAIL, 60, 10, 123, 12}, {client::IDC_PASSWORD, 60, 30, 78, 13},
            {IDOK, 200, 7, 50, 14},               {IDCANCEL, 200, 24, 50, 14},
            {client::IDC_SIGNUP, 60, 51, 26, 8},
        };
        for (const auto& c : controls) {
            SCOPED_TRACE(c.id);
            const RECT expected = DialogUnits(d, c.x, c.y, c.w, c.h);
            const RECT actual = ClientRectOf(d, c.id);
            EXPECT_EQ(actual.left, expected.left);
            EXPECT_EQ(actual.top, expected.top);
            EXPECT_EQ(actual.right - actual.left, expected.right - expected.left);
            EXPECT_EQ(actual.bottom - actual.top, expected.bottom - expected.top);
        }
        RECT client{};
        ::GetClientRect(d, &client);
        // From origin zero, so right and bottom are the client area's width and height in pixels.
        const RECT size = DialogUnits(d, 0, 0, 256, 68);
        EXPECT_EQ(client.right, size.right);
        EXPECT_EQ(client.bottom, size.bottom);
        EXPECT_TRUE(::GetWindowLongW(d, GWL_STYLE) & WS_CAPTION);
        EXPECT_EQ(::GetWindowLongW(::GetDlgItem(d, client::IDC_PASSWORD), GWL_STYLE) & ES_PASSWORD, ES_PASSWORD);
        // A click on the link reaches the dialog as the static's notification.
        ::SendMessageW(d, WM_COMMAND, MAKEWPARAM(client::IDC_SIGNUP, STN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(d, client::IDC_SIGNUP)));
        ::SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
    });
    // The STN_CLICKED command went through CLoginDlg::OnCommand to the link, which handed its
    // address to the opener.
    EXPECT_EQ(opened, signUp);
}
