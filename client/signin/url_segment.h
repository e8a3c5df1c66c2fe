// The sign-in address and the encoders of its two values. The export helper encodes the UTF-8 bytes
// of each value; the plug-in encodes UTF-16 characters and keeps letters of every script as they are.
#pragma once

#include <string>

namespace client {

// Every byte that is not an ASCII letter or digit becomes "%" and two upper-case hex digits.
std::string EncodeURLSegment(const std::string& utf8);

// The plug-in's encoder: a character the wide classification counts as a letter or digit stays;
// every other becomes "%" and its code in upper-case hex, at least two digits.
std::wstring EncodeURLSegmentW(const std::wstring& text);

// applicationUrl + "?func=slogin&username=" + email + "&password=" + password + "&", the two values
// already encoded. The result holds the password: it must never reach a log or a message.
std::string SignInAddress(const std::string& applicationUrl, const std::string& encodedEmail,
                          const std::string& encodedPassword);
std::wstring SignInAddress(const std::wstring& applicationUrl, const std::wstring& encodedEmail,
                           const std::wstring& encodedPassword);

}  // namespace client
