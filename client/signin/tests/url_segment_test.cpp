/*
 * Pins down the two sign-in value encoders, byte-wise over UTF-8 and character-wise over UTF-16,
 * and how SignInAddress joins values that are already encoded.
 */
#include "client/signin/url_segment.h"

#include <gtest/gtest.h>

using client::EncodeURLSegment;
using client::EncodeURLSegmentW;

// Every byte outside A-Z, a-z and 0-9 is escaped, including an embedded NUL and bytes above 0x7F,
// so 0xFF gives %FF.
TEST(EncodeURLSegment, KeepsOnlyAsciiLettersAndDigits) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"Ann.Lee@example.org", "Ann%2ELee%40example%2Eorg"},
        {"p\xC3\xA9", "p%C3%A9"},  // é as its UTF-8 bytes
        {"-._~ +&=%", "%2D%2E%5F%7E%20%2B%26%3D%25"},
        {std::string("a\0b", 3), "a%00b"},
        {"\xFF", "%FF"},
        {"AZaz09", "AZaz09"},
    };
    for (const auto& c : cases) EXPECT_EQ(EncodeURLSegment(c.in), c.out) << c.in;
}

TEST(EncodeURLSegmentW, KeepsLettersOfEveryScript) {
    const struct {
        std::wstring in, out;
    } cases[] = {
        {L"", L""},
        {L"caf\u00e9 au lait", L"caf\u00e9%20au%20lait"},
        {L"a.b@c", L"a%2Eb%40c"},
        {L"\u4e2d\u6587", L"\u4e2d\u6587"},
        {L"\u2013", L"%2013"},  // a dash above 0xFF: its code, four digits
        {L"\t", L"%09"},
    };
    // %02X is only a minimum width, so a code above 0xFF such as 0x2013 gives four hex digits
    // while a tab gives %09.
    for (const auto& c : cases) EXPECT_EQ(EncodeURLSegmentW(c.in), c.out);
}

TEST(SignInAddress, JoinsTheEncodedValues) {
    EXPECT_EQ(client::SignInAddress(std::string("http://h/app"), std::string("a%40b"), std::string("p%C3%A9")),
              "http://h/app?func=slogin&username=a%40b&password=p%C3%A9&");
    // No separator is added, so an empty application address leaves the result starting with the
    // query.
    EXPECT_EQ(client::SignInAddress(std::wstring(), std::wstring(L"x"), std::wstring(L"y")),
              L"?func=slogin&username=x&password=y&");
}
