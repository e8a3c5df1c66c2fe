// The sign-in dialog both components show (dialog resource 129). It never shows stored credentials;
// what the user types is used for one sign-in only.
#pragma once

#include "platform/dialog.h"
#include "platform/static_link.h"

#include <memory>
#include <string>

namespace client {

constexpr UINT IDD_LOGIN = 129;
constexpr int IDC_EMAIL = 1008;
constexpr int IDC_PASSWORD = 1009;
constexpr int IDC_SIGNUP = 1004;
constexpr int kMaxCredentialLength = 100;

class CLoginDlg : public platform::ModalDialog {
public:
    // The export helper's dialog has no sign-up line.
    explicit CLoginDlg(HINSTANCE instance);
    // The plug-in's: its "Sign Up" line opens signUpAddress in the browser.
    CLoginDlg(HINSTANCE instance, const std::wstring& signUpAddress);

    std::wstring m_password;
    std::wstring m_email;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(WORD id, WORD code, HWND control) override;
    bool OnMessage(UINT message, WPARAM w, LPARAM l, INT_PTR& result) override;

private:
    std::unique_ptr<platform::CStaticLink> m_signUp;
};

}  // namespace client
