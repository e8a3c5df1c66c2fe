// The toolkit's socket layer is replaced through its callbacks: fopen opens the Internet session and
// connection, fposthdr keeps the headers WinINet needs (it writes its own request line, host and
// length), fsend buffers the body, frecv sends the request on its first call and then hands back the
// response body, fclose ends the request.
//
// WinINet follows redirections itself; a redirection status it leaves alone is handed to the toolkit
// as a minimal HTTP header, so the toolkit reports the status and keeps the new address as its
// endpoint. Any other response goes to the toolkit as its bare body: one that starts with "<" is read
// as XML, which is how an HTTP error page with a SOAP fault in it still reaches the caller as a fault.
#include "client/soap/wininet_transport.h"

#include "foundation/string_converter.h"
#include "platform/unique_handle.h"
#include "soapH.h"

#include <algorithm>
#include <string>

namespace client {
namespace {

constexpr char kPluginId[] = "refloom-wininet";

struct Transport {
    struct soap* soap = nullptr;
    platform::unique_hinternet session;
    platform::unique_hinternet connection;
    platform::unique_hinternet request;
    std::wstring host;
    INTERNET_PORT port = 0;
    bool secure = false;
    bool reopen = false;
    std::wstring url;   // the request's whole address
    std::wstring path;  // path and query of the request
    std::string contentType;
    std::string soapAction;
    std::string body;
    bool sent = false;
    bool pending = false;  // the current request has an address this transport can send to
    int (*toolkitPost)(struct soap*, const char*, const char*, int, const char*, const char*, ULONG64) = nullptr;
    std::string synthesizedHeader;
    size_t synthesizedPos = 0;
    int errorDialogs = 0;
};

Transport* TransportOf(struct soap* soap) {
    return static_cast<Transport*>(soap_lookup_plugin(soap, kPluginId));
}

std::wstring Wide(const std::string& utf8) {
    Tarnby::CP::CStringConverter c(utf8, Tarnby::CP::kUtf8);
    return c.Wide();
}

std::string Utf8(const std::wstring& wide) {
    Tarnby::CP::CStringConverter c(wide, Tarnby::CP::kUtf8);
    return c.Narrow();
}

void CALLBACK StatusCallback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD) try {
    auto* t = reinterpret_cast<Transport*>(context);
    if (!t) return;
    if (status == INTERNET_STATUS_REDIRECT && info) {
        // Keeps the endpoint at the address of the last redirection, for callers that go on from there.
        const std::string url = Utf8(static_cast<const wchar_t*>(info));
        const size_t n = std::min(url.size(), sizeof(t->soap->endpoint) - 1);
        url.copy(t->soap->endpoint, n);
        t->soap->endpoint[n] = '\0';
    } else if (status == INTERNET_STATUS_CONNECTION_CLOSED) {
        t->reopen = true;
    }
} catch (...) {
    // Nothing may unwind through the Internet layer; the endpoint then stays as it was.
}

int TransportError(struct soap* soap, DWORD error) {
    soap->errnum = static_cast<int>(error);
    return soap_set_receiver_error(soap, "WinINet", "the request could not be sent", SOAP_HTTP_ERROR);
}

SOAP_SOCKET Open(struct soap* soap, const char* endpoint, const char* /*host*/, int /*port*/) {
    Transport* t = TransportOf(soap);
    if (!t || !endpoint) {
        soap->error = SOAP_EOM;
        return SOAP_INVALID_SOCKET;
    }
    const std::wstring url = Wide(endpoint);
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = 1;
    parts.dwUrlPathLength = 1;
    parts.dwExtraInfoLength = 1;
    if (!::InternetCrackUrlW(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) {
        TransportError(soap, ::GetLastError());
        return SOAP_INVALID_SOCKET;
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    if (!t->session) {
        t->session.reset(::InternetOpenW(L"gSOAP", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
        if (!t->session) {
            TransportError(soap, ::GetLastError());
            return SOAP_INVALID_SOCKET;
        }
        ::InternetSetStatusCallbackW(t->session.get(), StatusCallback);
    }
    if (!t->connection || t->reopen || host != t->host || parts.nPort != t->port || secure != t->secure) {
        t->request.reset();
        t->connection.reset(::InternetConnectW(t->session.get(), host.c_str(), parts.nPort, nullptr, nullptr,
                                               INTERNET_SERVICE_HTTP, 0, reinterpret_cast<DWORD_PTR>(t)));
        if (!t->connection) {
            TransportError(soap, ::GetLastError());
            return SOAP_INVALID_SOCKET;
        }
        t->host = host;
        t->port = parts.nPort;
        t->secure = secure;
        t->reopen = false;
    }
    // Any valid value: the toolkit never touches the socket itself.
    return static_cast<SOAP_SOCKET>(1);
}

// Every request, also one that reuses a kept-alive connection without a new fopen, passes through
// fpost with its address: that is where the request's state begins. An address that is not http(s)
// leaves nothing pending, so sending it fails instead of reaching the previous request's server.
void BeginRequest(Transport* t, const char* endpoint) {
    t->contentType.clear();
    t->soapAction.clear();
    t->body.clear();
    t->sent = false;
    t->pending = false;
    t->synthesizedHeader.clear();
    t->synthesizedPos = 0;
    t->request.reset();
    if (!endpoint || (soap_tag_cmp(endpoint, "http:*") && soap_tag_cmp(endpoint, "https:*"))) return;

    const std::wstring url = Wide(endpoint);
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwUrlPathLength = 1;
    parts.dwExtraInfoLength = 1;
    if (!::InternetCrackUrlW(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return;
    t->url = url;
    t->path.assign(parts.lpszUrlPath ? parts.lpszUrlPath : L"", parts.dwUrlPathLength);
    if (parts.lpszExtraInfo) t->path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (t->path.empty()) t->path = L"/";
    t->pending = true;
}

int Post(struct soap* soap, const char* endpoint, const char* host, int port, const char* path, const char* action,
         ULONG64 count) {
    Transport* t = TransportOf(soap);
    if (!t) return SOAP_EOM;
    BeginRequest(t, endpoint);
    return t->toolkitPost(soap, endpoint, host, port, path, action, count);
}

int PostHeader(struct soap* soap, const char* key, const char* value) {
    Transport* t = TransportOf(soap);
    if (!t || !key || !value) return SOAP_OK;
    if (!soap_tag_cmp(key, "Content-Type"))
        t->contentType = value;
    else if (!soap_tag_cmp(key, "SOAPAction"))
        t->soapAction = value;
    return SOAP_OK;
}

int Send(struct soap* soap, const char* data, size_t length) {
    Transport* t = TransportOf(soap);
    if (!t) return SOAP_EOM;
    t->body.append(data, length);
    return SOAP_OK;
}

bool IsDialogError(DWORD error) {
    switch (error) {
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_HTTP_TO_HTTPS_ON_REDIR:
    case ERROR_INTERNET_POST_IS_NON_SECURE:
    case ERROR_INTERNET_INCORRECT_PASSWORD:
        return true;
    default:
        return false;
    }
}

// Lets the user resolve what the Internet layer can resolve; true when the request should go again.
bool AskUser(Transport* t, DWORD error) {
    ++t->errorDialogs;
    const DWORD answer = ::InternetErrorDlg(::GetDesktopWindow(), t->request.get(), error,
                                            FLAGS_ERROR_UI_FILTER_FOR_ERRORS | FLAGS_ERROR_UI_FLAGS_GENERATE_DATA |
                                                FLAGS_ERROR_UI_FLAGS_CHANGE_OPTIONS,
                                            nullptr);
    return answer == ERROR_INTERNET_FORCE_RETRY || answer == ERROR_SUCCESS;
}

DWORD StatusCode(HINTERNET request) {
    DWORD status = 0, size = sizeof(status);
    ::HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr);
    return status;
}

// The redirection's address, made absolute against the request's own: the toolkit goes on from it
// as a whole address.
std::wstring Location(HINTERNET request, const std::wstring& requestUrl) {
    wchar_t buffer[2048];
    DWORD size = sizeof(buffer);
    if (!::HttpQueryInfoW(request, HTTP_QUERY_LOCATION, buffer, &size, nullptr)) return {};
    const std::wstring location(buffer, size / sizeof(wchar_t));
    wchar_t combined[INTERNET_MAX_URL_LENGTH];
    DWORD length = INTERNET_MAX_URL_LENGTH;
    if (!::InternetCombineUrlW(requestUrl.c_str(), location.c_str(), combined, &length, ICU_NO_ENCODE)) return location;
    return std::wstring(combined, length);
}

int SendRequest(struct soap* soap, Transport* t) {
    DWORD flags = 0;
    if (soap->omode & SOAP_IO_KEEPALIVE) flags |= INTERNET_FLAG_KEEP_CONNECTION;
    if (t->secure) flags |= INTERNET_FLAG_SECURE;
    t->request.reset(::HttpOpenRequestW(t->connection.get(), L"POST", t->path.c_str(), L"HTTP/1.1", nullptr,
                                        nullptr, flags, reinterpret_cast<DWORD_PTR>(t)));
    if (!t->request) return TransportError(soap, ::GetLastError());

    std::wstring headers;
    if (!t->contentType.empty()) headers += L"Content-Type: " + Wide(t->contentType) + L"\r\n";
    if (!t->soapAction.empty()) headers += L"SOAPAction: " + Wide(t->soapAction) + L"\r\n";

    // One resend after the user resolved a problem in the error dialog; never a loop.
    bool resent = false;
    for (;;) {
        if (!::HttpSendRequestW(t->request.get(), headers.empty() ? nullptr : headers.c_str(),
                                static_cast<DWORD>(headers.size()), t->body.empty() ? nullptr : t->body.data(),
                                static_cast<DWORD>(t->body.size()))) {
            const DWORD error = ::GetLastError();
            if (!resent && IsDialogError(error) && AskUser(t, error)) {
                resent = true;
                continue;
            }
            return TransportError(soap, error);
        }
        const DWORD status = StatusCode(t->request.get());
        if ((status == HTTP_STATUS_DENIED || status == HTTP_STATUS_PROXY_AUTH_REQ) && !resent &&
            AskUser(t, ERROR_INTERNET_INCORRECT_PASSWORD)) {
            resent = true;
            continue;
        }
        if (status == 301 || status == 302 || status == 303 || status == 307) {
            t->synthesizedHeader = "HTTP/1.1 " + std::to_string(status) + " Redirect\r\nLocation: " +
                                   Utf8(Location(t->request.get(), t->url)) + "\r\nContent-Length: 0\r\n\r\n";
        }
        return SOAP_OK;
    }
}

size_t Receive(struct soap* soap, char* buffer, size_t length) {
    Transport* t = TransportOf(soap);
    if (!t) return 0;
    if (!t->sent) {
        t->sent = true;
        if (!t->pending || !t->connection) {
            TransportError(soap, ERROR_INTERNET_INVALID_URL);
            return 0;
        }
        if (SendRequest(soap, t) != SOAP_OK) return 0;
    }
    if (t->synthesizedPos < t->synthesizedHeader.size()) {
        const size_t n = std::min(length, t->synthesizedHeader.size() - t->synthesizedPos);
        t->synthesizedHeader.copy(buffer, n, t->synthesizedPos);
        t->synthesizedPos += n;
        return n;
    }
    if (!t->synthesizedHeader.empty() || !t->request) return 0;
    DWORD read = 0;
    if (!::InternetReadFile(t->request.get(), buffer, static_cast<DWORD>(length), &read)) {
        TransportError(soap, ::GetLastError());
        return 0;
    }
    return read;
}

int Close(struct soap* soap) {
    if (Transport* t = TransportOf(soap)) {
        t->request.reset();
        t->pending = false;
    }
    return SOAP_OK;
}

// The toolkit asks whether a kept-alive "socket" is still usable before it reuses it.
int Poll(struct soap* soap) {
    Transport* t = TransportOf(soap);
    return t && t->connection && !t->reopen ? SOAP_OK : SOAP_EOF;
}

void InstallCallbacks(struct soap* soap, Transport* t) {
    // The toolkit's own fpost writes the request line and headers through fposthdr.
    if (soap->fpost != Post) t->toolkitPost = soap->fpost;
    soap->fpost = Post;
    soap->fopen = Open;
    soap->fposthdr = PostHeader;
    soap->fsend = Send;
    soap->frecv = Receive;
    soap->fclose = Close;
    soap->fpoll = Poll;
}

void DeletePlugin(struct soap*, struct soap_plugin* plugin) { delete static_cast<Transport*>(plugin->data); }

int CopyPlugin(struct soap* soap, struct soap_plugin* dst, struct soap_plugin* src) {
    // A copied context gets a transport of its own: handles are not shared between contexts.
    auto* t = new Transport;
    t->soap = soap;
    t->toolkitPost = static_cast<Transport*>(src->data)->toolkitPost;
    dst->data = t;
    InstallCallbacks(soap, t);
    return SOAP_OK;
}

int InitPlugin(struct soap* soap, struct soap_plugin* plugin, void*) {
    auto* t = new Transport;
    t->soap = soap;
    plugin->id = kPluginId;
    plugin->data = t;
    plugin->fcopy = CopyPlugin;
    plugin->fdelete = DeletePlugin;
    InstallCallbacks(soap, t);
    // The connect, send and receive time-outs stay 0: the system's defaults apply.
    return SOAP_OK;
}

}  // namespace

int RegisterWinInetTransport(struct soap* soap) {
    if (!soap) return SOAP_EOM;
    if (TransportOf(soap)) return SOAP_OK;
    return soap_register_plugin_arg(soap, InitPlugin, nullptr);
}

int WinInetErrorDialogsShown(struct soap* soap) {
    Transport* t = TransportOf(soap);
    return t ? t->errorDialogs : 0;
}

}  // namespace client
