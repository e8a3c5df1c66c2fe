/*
 * Percent-encodes the two sign-in values and joins them into the sign-in query. Each encoder keeps
 * letters and digits and writes everything else as % and upper-case hex. SignInAddress only
 * concatenates, so both values must be encoded first.
 */
#include "client/signin/url_segment.h"

#include <cwctype>
#include <cwchar>

namespace client {

std::string EncodeURLSegment(const std::string& utf8) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size() * 3);
    for (char ch : utf8) {
        // char may be signed. The cast keeps bytes 0x80-0xFF as 128-255, so both table indices
        // stay within 0..15; for example, 0xC3 gives C and 3.
        const unsigned char b = static_cast<unsigned char>(ch);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        }
    }
    return out;
}

std::wstring EncodeURLSegmentW(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size() * 3);
    for (wchar_t c : text) {
        if (std::iswalnum(static_cast<std::wint_t>(c))) {
            out.push_back(c);
        } else {
            wchar_t buffer[8];
            // The buffer of 8 holds %, the hex code and the terminator; for example, '.' (0x2E)
            // gives %2E.
            std::swprintf(buffer, 8, L"%%%02X", static_cast<unsigned>(c));
            out += buffer;
        }
    }
    return out;
}

std::string SignInAddress(const std::string& applicationUrl, const std::string& encodedEmail,
                          const std::string& encodedPassword) {
    return applicationUrl + "?func=slogin&username=" + encodedEmail + "&password=" + encodedPassword + "&";
}

std::wstring SignInAddress(const std::wstring& applicationUrl, const std::wstring& encodedEmail,
                           const std::wstring& encodedPassword) {
    return applicationUrl + L"?func=slogin&username=" + encodedEmail + L"&password=" + encodedPassword + L"&";
}

}  // namespace client
