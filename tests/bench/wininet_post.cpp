// The baseline of the upload benchmark: the least a WinINet program can do to POST the same request
// body that RZWebLink.exe sends, with the same session cookie.
// Usage: wininet_post.exe URL BODY-FILE SOAPACTION COOKIE
#include "platform/unique_handle.h"

#include <fstream>
#include <iterator>
#include <string>

// Exits with 2 unless exactly four arguments follow the program name, then reads the whole body
// file as raw bytes; a missing file gives an empty body rather than an error.
int wmain(int argc, wchar_t** argv) {
    if (argc != 5) return 2;
    std::ifstream in(argv[2], std::ios::binary);
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof(parts);
    // Nonzero lengths with null pointers make InternetCrackUrlW return pointers into argv[1]
    // instead of copies; only the path is asked for, so any query string is left out of the
    // request.
    parts.dwHostNameLength = 1;
    parts.dwUrlPathLength = 1;
    if (!::InternetCrackUrlW(argv[1], 0, 0, &parts)) return 3;
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    const std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);

    platform::unique_hinternet session(::InternetOpenW(L"bench", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
    platform::unique_hinternet connection(
        ::InternetConnectW(session.get(), host.c_str(), parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
    platform::unique_hinternet request(
        ::HttpOpenRequestW(connection.get(), L"POST", path.c_str(), L"HTTP/1.1", nullptr, nullptr, 0, 0));
    // Each header line ends in CRLF, and the two values are inserted exactly as given on the
    // command line.
    const std::wstring headers = std::wstring(L"Content-Type: text/xml; charset=utf-8\r\nSOAPAction: ") + argv[3] +
                                 L"\r\nCookie: " + argv[4] + L"\r\n";
    if (!request || !::HttpSendRequestW(request.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                                        const_cast<char*>(body.data()), static_cast<DWORD>(body.size())))
        return 4;
    char buffer[4096];
    DWORD read = 0;
    std::string reply;
    while (::InternetReadFile(request.get(), buffer, sizeof(buffer), &read) && read > 0) reply.append(buffer, read);
    // Exit codes: 3 bad URL, 4 open or send failed, 5 the reply lacks the DirectImportResult
    // element, 0 success.
    return reply.find("DirectImportResult") != std::string::npos ? 0 : 5;
}
