/*
 * Runs one upload session from InitInstance. It sets up OLE, takes the file path from the command
 * line, reads the server address from preferences and attaches the shared cookie session to the
 * SOAP proxy. It then uploads the file. A nonzero upload result leads to attemptLogin, which tries
 * stored credentials and then the login dialog, and a successful sign-in allows one more upload.
 * Sign-in fetches a built address through fetchURL, which reports failures by throwing
 * SoapCallError, and then checks the session with isSessionActive. Every message reaches the user
 * through Show or ShowFault.
 */
#include "weblink/weblink_app.h"

// platform/ first: it pins the Win32 macros before the toolkit's headers include windows.h.
#include "platform/unique_handle.h"

#include "client/session/shared_cookies.h"
#include "client/signin/login_dialog.h"
#include "client/signin/url_segment.h"
#include "client/soap/fault.h"
#include "client/soap/fetch_url.h"
#include "client/soap/wininet_transport.h"
#include "client/soap/wire_text.h"
#include "foundation/cipher.h"
#include "foundation/encrypted_pref.h"
#include "foundation/string_converter.h"
#include "product_settings.h"
#include "soappqserverSoapBindingProxy.h"
#include "weblink/resource.h"
#include "weblink/upload_file.h"

#include <ole2.h>

namespace {

constexpr char kServiceVersion[] = "4.0";
constexpr char kEndpointPath[] = "pqserver";
constexpr wchar_t kPreferenceGroup[] = L"Plugins\\WebServices";
constexpr int kLatin1CodePage = 28591;

// An error code of the SOAP layer raised inside an operation.
struct SoapCallError {
    // The SOAP status returned by FetchUrl. attemptLogin catches it and chooses between a fault
    // message and a numbered error.
    int code;
};

std::string Utf8(const std::wstring& wide) {
    Tarnby::CP::CStringConverter c(wide, Tarnby::CP::kUtf8);
    return c.Narrow();
}

std::wstring FromUtf8(const std::string& utf8) {
    Tarnby::CP::CStringConverter c(utf8, Tarnby::CP::kUtf8);
    return c.Wide();
}

// The toolkit keeps received text as Latin-1 bytes.
std::wstring FromLatin1(const std::string& latin1) {
    Tarnby::CP::CStringConverter c(latin1, Tarnby::CP::kCodePage, kLatin1CodePage);
    return c.Wide();
}

// Reads the whole file; false when it cannot be opened. Other programs may keep it open for writing.
bool OpenFile(const std::wstring& path, platform::unique_file& file) {
    // GENERIC_READ with shared read and write access; OPEN_EXISTING makes a missing file fail here
    // rather than be created.
    file.reset(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(file);
}

bool ReadAll(HANDLE file, std::uint64_t size, std::string& bytes) {
    bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        if (!::ReadFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr)) return false;
        // A read of zero bytes before the expected size means the file got shorter, so the loop
        // stops and the resize below keeps only the bytes that were read.
        if (n == 0) break;
        done += n;
    }
    bytes.resize(done);
    return true;
}

}  // namespace

CRZWebLinkApp::CRZWebLinkApp() = default;
CRZWebLinkApp::~CRZWebLinkApp() = default;

void CRZWebLinkApp::Show(unsigned id, const std::wstring& suffix) const {
    ShowMessage(LoadResourceString(id) + suffix);
}

void CRZWebLinkApp::ShowFault() const {
    // Without a proxy a null soap is passed, so the fault text is formatted from nothing.
    ShowMessage(FromLatin1(client::formatFaultString(client::FaultString(m_proxy ? m_proxy->soap : nullptr))));
}

bool CRZWebLinkApp::InitInstance() {
    SetTitle(LoadResourceString(IDS_APP_TITLE));
    // The proxy is created before anything can fail, so Show, ShowFault and the later steps can
    // all rely on m_proxy being set.
    m_proxy = std::make_unique<pqserverSoapBinding>();
    Tarnby::CP::CheckCipherProvider();

    if (FAILED(::OleInitialize(nullptr))) {
        Show(IDS_INIT_FAILED);
        return false;
    }
    // Declared only after OleInitialize succeeds, so OleUninitialize runs exactly once on every
    // return that follows.
    struct OleScope {
        ~OleScope() { ::OleUninitialize(); }
    } ole;

    if (CommandLine().empty()) {
        Show(IDS_NO_FILE);
        return false;
    }
    // The raw command line becomes the path, quotes included; attemptUpload strips them with
    // CleanPath.
    m_path = Utf8(CommandLine());
    client::RegisterWinInetTransport(m_proxy->soap);
    Common::SetPreferenceRoot(L"Tarnby Software", L"Refloom");

    if (!getServerURL()) {
        Show(IDS_REGISTRY_ERROR);
        return false;
    }

    m_session = std::make_unique<CSharedCookies>(CSharedCookies::Variant::ExportHelper);
    m_session->Attach(m_proxy->soap, FromUtf8(m_serverUrl));

    // getServerURL guarantees a trailing slash, so a preference of "x" yields the endpoint
    // "x/pqserver".
    m_endpoint = m_serverUrl + kEndpointPath;
    // The proxy keeps only this pointer, and m_endpoint is a member, so the text outlives every
    // call made through the proxy.
    m_proxy->soap_endpoint_url = m_endpoint.c_str();

    // One sign-in and one more attempt after any failed upload; never a third.
    if (attemptUpload() != 0 && attemptLogin()) attemptUpload();

    // The last component to end resets the shared session.
    m_session.reset();
    // Every path through InitInstance returns false.
    return false;
}

bool CRZWebLinkApp::getServerURL() {
    try {
        Common::CPrefString address(kPreferenceGroup, L"Server Address", REFLOOM_PUBLIC_ADDRESS_W);
        std::string url = Utf8(address.GetValue());
        // An empty stored address falls back to the built-in public address.
        if (url.empty()) url = Utf8(REFLOOM_PUBLIC_ADDRESS_W);
        // The value is never empty here, because the fallback above has already been applied, so
        // back() is valid.
        if (url.back() != '/') url += '/';
        m_serverUrl = url;
        return true;
    } catch (...) {
        Show(IDS_UNKNOWN_ERROR_SERVER_URL);
        return false;
    }
}

int CRZWebLinkApp::attemptUpload() {
    int result = 0;
    try {
        const std::string path = weblink::CleanPath(m_path);
        const std::string type = weblink::FileType(path);
        // The path is UTF-8 from here on; the wide form opens names outside the ANSI code page too.
        const std::wstring widePath = FromUtf8(path);
        platform::unique_file file;
        LARGE_INTEGER size{};
        std::string bytes;
        // A failure to open or to size the file returns 11. That is nonzero, so InitInstance goes
        // on to sign in and try once more.
        if (!OpenFile(widePath, file) || !::GetFileSizeEx(file.get(), &size)) {
            Show(IDS_CANNOT_OPEN, L"\n" + widePath);
            return 11;
        }
        // A file at or above the limit returns 0, so InitInstance does not sign in or retry.
        // ReadAll's cast to size_t also relies on this bound.
        if (static_cast<std::uint64_t>(size.QuadPart) >= weblink::kUploadSizeLimit) {
            Show(IDS_TOO_LARGE);
            return 0;
        }
        // ReadAll may return fewer bytes than the size if the file shrank, and the upload then
        // sends only those bytes.
        if (!ReadAll(file.get(), static_cast<std::uint64_t>(size.QuadPart), bytes)) {
            Show(IDS_CANNOT_OPEN, L"\n" + widePath);
            return 11;
        }
        const std::string content = weblink::UploadContent(bytes);

        int count = 0;
        result = m_proxy->ns1__DirectImport(client::EscapeWireText(kServiceVersion), client::EscapeWireText(type),
                                            client::EscapeWireText(content), static_cast<int>(content.size()), count);
        if (result == SOAP_OK) {
            ShowMessage(std::to_wstring(count) +
                        LoadResourceString(count == 1 ? IDS_EXPORTED_SINGULAR : IDS_EXPORTED_PLURAL) +
                        REFLOOM_PUBLIC_HOST_W + L".");
        } else if (result == SOAP_FAULT) {
            // An expired session is not the user's concern: signing in follows.
            if (client::FaultCode(m_proxy->soap) != client::kInvalidSessionFaultCode) ShowFault();
        } else {
            Show(IDS_SOAP_ERROR_UPLOAD, std::to_wstring(result));
        }
    } catch (...) {
        Show(IDS_UNKNOWN_ERROR_UPLOAD);
    }
    return result;
}

bool CRZWebLinkApp::isSessionActive(const std::string& email) {
    try {
        int active = 0;
        const int code = m_proxy->ns1__IsSessionUserActive(client::EscapeWireText(kServiceVersion),
                                                           client::EscapeWireText(email), active);
        // Only an active value of exactly 1 counts as an active session; any other value returns
        // false without a message.
        if (code == SOAP_OK) return active == 1;
        if (code == SOAP_FAULT)
            ShowFault();
        else
            Show(IDS_SOAP_ERROR_SESSION, std::to_wstring(code));
    } catch (...) {
        Show(IDS_UNKNOWN_ERROR_SESSION);
    }
    return false;
}

std::string CRZWebLinkApp::EncodeSegment(const std::string& utf8) {
    try {
        // When encoding throws, an empty segment is returned and the sign-in address is still
        // built from it.
        return client::EncodeURLSegment(utf8);
    } catch (...) {
        Show(IDS_UNKNOWN_ERROR_ENCODE);
        return {};
    }
}

bool CRZWebLinkApp::attemptLogin() {
    bool signedIn = false;
    try {
        std::string email = Utf8(Common::CPrefString(kPreferenceGroup, L"Email Address", L"").GetValue());
        std::string password =
            Utf8(Common::CEncryptedPrefString(kPreferenceGroup, L"User Password", L"").GetValue());
        bool usable = !email.empty() && !password.empty();
        // The stored credentials get one silent try; after that every round asks.
        int dialogResult = 1;
        // doLoginDlg returns 1 only when the user pressed OK. Cancel (2) and dialog failure (-1)
        // both end the loop with signedIn still false.
        while (!signedIn && dialogResult == 1) {
            if (!usable) {
                dialogResult = doLoginDlg(email, password);
                usable = !email.empty() && !password.empty();
                continue;
            }
            std::string applicationUrl;
            // If the application address cannot be fetched, it is cleared, and SignInAddress
            // receives an empty one.
            if (m_proxy->soap && m_proxy->ns1__ApplicationUrl(applicationUrl) != SOAP_OK) applicationUrl.clear();
            const std::string address =
                client::SignInAddress(applicationUrl, EncodeSegment(email), EncodeSegment(password));
            std::string body;
            try {
                fetchURL(address, body);
            } catch (const SoapCallError& error) {
                if (error.code == SOAP_FAULT)
                    ShowFault();
                else
                    Show(IDS_SOAP_ERROR_LOGIN, std::to_wstring(error.code));
                // A failed fetch ends the whole sign-in at once, without showing the dialog again,
                // and signedIn is still false at this point.
                return signedIn;
            }
            // An inactive session marks the credentials unusable, so the next round opens the
            // dialog.
            if (isSessionActive(email))
                signedIn = true;
            else
                usable = false;
        }
    } catch (...) {
        Show(IDS_UNKNOWN_ERROR_LOGIN);
        return false;
    }
    return signedIn;
}

int CRZWebLinkApp::doLoginDlg(std::string& email, std::string& password) {
    try {
        client::CLoginDlg dialog(Instance());
        const INT_PTR result = dialog.DoModal();
        // On OK the dialog's entries replace the caller's credentials, which attemptLogin then
        // checks for emptiness.
        if (result == IDOK) {
            email = Utf8(dialog.m_email);
            password = Utf8(dialog.m_password);
            return 1;
        }
        // A -1 result is reported to the user and stops the sign-in loop.
        if (result == -1) {
            Show(IDS_UNKNOWN_ERROR_LOGIN_DIALOG);
            return -1;
        }
        // Any other result clears both credentials, so no stale values remain after the user
        // dismisses the dialog.
        email.clear();
        password.clear();
        return 2;
    } catch (...) {
        Show(IDS_UNKNOWN_ERROR_LOGIN_DIALOG);
        return -1;
    }
}

void CRZWebLinkApp::fetchURL(const std::string& address, std::string& body) {
    const int code = client::FetchUrl(m_proxy->soap, address, body);
    // Failure is reported by throwing rather than by a return value, so attemptLogin's inner catch
    // is the only place that handles it.
    if (code != SOAP_OK) throw SoapCallError{code};
}
