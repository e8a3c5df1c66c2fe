// RZWebLink.exe: uploads one downloaded file of references to the user's web library and reports how
// many arrived. The whole run happens in InitInstance; the program has no main window.
#pragma once

#include "platform/application.h"

#include <memory>
#include <string>

class CSharedCookies;
class pqserverSoapBinding;

class CRZWebLinkApp : public platform::Application {
public:
    CRZWebLinkApp();
    ~CRZWebLinkApp() override;

    bool InitInstance() override;

private:
    bool getServerURL();
    int attemptUpload();
    bool attemptLogin();
    int doLoginDlg(std::string& email, std::string& password);
    bool isSessionActive(const std::string& email);
    void fetchURL(const std::string& address, std::string& body);
    std::string EncodeSegment(const std::string& utf8);

    void Show(unsigned id, const std::wstring& suffix = std::wstring()) const;
    void ShowFault() const;

    std::string m_path;       // UTF-8, as given on the command line
    std::string m_serverUrl;  // UTF-8, ends with "/"
    std::string m_endpoint;
    std::unique_ptr<pqserverSoapBinding> m_proxy;
    std::unique_ptr<CSharedCookies> m_session;
};
