/*
 * Turns a dialog's static control into a link. Attach adds SS_NOTIFY and replaces the control's
 * window procedure, keeping the old one in a window property that LinkProc reads back on every
 * message. LinkProc shows the hand cursor and puts the old procedure back during WM_NCDESTROY. The
 * dialog has to forward WM_COMMAND and WM_CTLCOLORSTATIC to the link, and clicks go to one opener
 * shared by every link in the process.
 */
#include "platform/static_link.h"

namespace platform {
namespace {

// A function-local static builds the shell opener on first use; SetOpener replaces it for every
// link at once.
CStaticLink::Opener& TheOpener() {
    static CStaticLink::Opener opener = [](const std::wstring& target) {
        ::ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    };
    return opener;
}

LRESULT CALLBACK LinkProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    const auto previous = reinterpret_cast<WNDPROC>(::GetPropW(hwnd, L"RefloomLinkProc"));
    if (message == WM_SETCURSOR) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    }
    // The original procedure and the property are restored before the last message is passed on,
    // so nothing refers to LinkProc after the window is gone.
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        ::RemovePropW(hwnd, L"RefloomLinkProc");
    }
    return ::CallWindowProcW(previous, hwnd, message, w, l);
}

}  // namespace

void CStaticLink::SetOpener(Opener opener) { TheOpener() = std::move(opener); }

void CStaticLink::Attach(HWND dialog, int controlId) {
    m_id = controlId;
    m_control = ::GetDlgItem(dialog, controlId);
    if (!m_control) return;
    ::SetWindowLongPtrW(m_control, GWL_STYLE, ::GetWindowLongPtrW(m_control, GWL_STYLE) | SS_NOTIFY);
    const LONG_PTR previous = ::SetWindowLongPtrW(m_control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LinkProc));
    ::SetPropW(m_control, L"RefloomLinkProc", reinterpret_cast<HANDLE>(previous));
}

bool CStaticLink::OnCommand(WORD id, WORD code) {
    // Other controls and notifications give false so the dialog's own handling goes on; a click on
    // a link with an empty target is still taken as handled.
    if (!m_control || id != m_id || code != STN_CLICKED) return false;
    if (!m_target.empty()) TheOpener()(m_target);
    return true;
}

bool CStaticLink::OnCtlColor(HDC dc, HWND control, INT_PTR& brush) {
    if (!m_control || control != m_control) return false;
    ::SetTextColor(dc, RGB(0, 0, 238));
    ::SetBkMode(dc, TRANSPARENT);
    // The text is drawn in blue on a transparent background, and the returned brush is the
    // button-face colour so the control blends with the dialog.
    brush = reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_BTNFACE));
    return true;
}

}  // namespace platform
