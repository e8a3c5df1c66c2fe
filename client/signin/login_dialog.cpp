#include "client/signin/login_dialog.h"

namespace client {

CLoginDlg::CLoginDlg(HINSTANCE instance) : ModalDialog(instance, IDD_LOGIN) {}

CLoginDlg::CLoginDlg(HINSTANCE instance, const std::wstring& signUpAddress)
    : ModalDialog(instance, IDD_LOGIN), m_signUp(std::make_unique<platform::CStaticLink>(signUpAddress)) {}

bool CLoginDlg::OnInitDialog() {
    LimitItemText(IDC_EMAIL, kMaxCredentialLength);
    LimitItemText(IDC_PASSWORD, kMaxCredentialLength);
    SetItemText(IDC_EMAIL, m_email);
    SetItemText(IDC_PASSWORD, m_password);
    if (m_signUp) m_signUp->Attach(Handle(), IDC_SIGNUP);
    // Started from a download or a worker, the dialog would otherwise open behind the browser.
    ::SetForegroundWindow(Handle());
    return true;
}

void CLoginDlg::OnOK() {
    // Text pasted past the edit limit (or set from outside) is cut, as typing would have been.
    m_email = ItemText(IDC_EMAIL).substr(0, kMaxCredentialLength);
    m_password = ItemText(IDC_PASSWORD).substr(0, kMaxCredentialLength);
    EndDialog(IDOK);
}

bool CLoginDlg::OnCommand(WORD id, WORD code, HWND) { return m_signUp && m_signUp->OnCommand(id, code); }

bool CLoginDlg::OnMessage(UINT message, WPARAM w, LPARAM l, INT_PTR& result) {
    if (message == WM_CTLCOLORSTATIC && m_signUp)
        return m_signUp->OnCtlColor(reinterpret_cast<HDC>(w), reinterpret_cast<HWND>(l), result);
    return false;
}

}  // namespace client
