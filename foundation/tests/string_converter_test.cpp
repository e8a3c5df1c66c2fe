/*
 * Tests the string converter and the exception texts: empty and failing inputs, each conversion
 * kind with and without a replacement character, decoding, the forms made on demand, and the
 * message for each exception kind.
 */
#include "foundation/exception.h"
#include "foundation/string_converter.h"
#include "platform/win.h"

#include <gtest/gtest.h>

using Tarnby::CP::CException;
using Tarnby::CP::CStringConverter;

TEST(StringConverter, EmptyTextConvertsForEveryKind) {
    for (int kind = 0; kind <= 6; ++kind) {
        SCOPED_TRACE(kind);
        // Code page 1252 is passed so that kind 4 has a real code page too; the empty text must
        // succeed before any kind-specific branch is reached.
        CStringConverter c(std::wstring(), kind, 1252);
        std::string narrow = "sentinel";
        std::wstring wide = L"sentinel";
        EXPECT_TRUE(c.ToNarrow(L"", narrow));
        EXPECT_EQ(narrow, "");
        EXPECT_TRUE(c.ToWide("", wide));
        EXPECT_EQ(wide, L"");
    }
}

TEST(StringConverter, NoConversionKindFailsForAnyText) {
    CStringConverter c(std::wstring(L"x"), Tarnby::CP::kNoConversion);
    std::string narrow;
    std::wstring wide;
    EXPECT_FALSE(c.ToNarrow(L"abc", narrow));
    EXPECT_FALSE(c.ToWide("abc", wide));
    // Narrow hides the failed conversion and gives the empty text.
    EXPECT_EQ(c.Narrow(), "");
}

struct NarrowCase {
    const char* name;
    int kind;
    unsigned codePage;
    char replacement;
    std::wstring wide;
    std::string narrow;
};

class ToNarrowTable : public testing::TestWithParam<NarrowCase> {};

TEST_P(ToNarrowTable, Converts) {
    const NarrowCase& c = GetParam();
    CStringConverter conv(c.wide, c.kind, c.codePage);
    // A replacement of 0 means none, so those cases check the plain conversion.
    conv.SetReplacementChar(c.replacement);
    std::string out;
    EXPECT_TRUE(conv.ToNarrow(c.wide, out));
    EXPECT_EQ(out, c.narrow);
}

// A U+1F600 surrogate pair becomes one four-byte UTF-8 sequence. Code page 65001 ignores the '?'
// replacement under either kind. In 1252, U+00E9 maps to byte E9, and the text is cut at its first
// zero.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ToNarrowTable,
    testing::Values(
        NarrowCase{"utf8_e_acute", Tarnby::CP::kUtf8, 0, 0, L"\u00e9", "\xC3\xA9"},
        NarrowCase{"utf8_supplementary", Tarnby::CP::kUtf8, 0, 0, L"\U0001F600", "\xF0\x9F\x98\x80"},
        // 65001 refuses a default character: it must be left out rather than make the call fail.
        NarrowCase{"cp65001_ignores_replacement", Tarnby::CP::kCodePage, 65001, '?', L"\u00e9", "\xC3\xA9"},
        NarrowCase{"utf8_kind_ignores_replacement", Tarnby::CP::kUtf8, 0, '?', L"\u00e9", "\xC3\xA9"},
        // With a replacement character best-fit mapping is off, so A-macron does not become "A".
        NarrowCase{"cp1252_replacement", Tarnby::CP::kCodePage, 1252, '?', L"a\u0100b", "a?b"},
        NarrowCase{"cp1252_best_fit", Tarnby::CP::kCodePage, 1252, 0, L"\u0100", "A"},
        NarrowCase{"cp1252_e_acute", Tarnby::CP::kCodePage, 1252, 0, L"\u00e9", "\xE9"},
        NarrowCase{"cut_at_zero", Tarnby::CP::kUtf8, 0, 0, std::wstring(L"ab\0cd", 5), "ab"}),
    [](const testing::TestParamInfo<NarrowCase>& info) { return std::string(info.param.name); });

TEST(StringConverter, AnsiKindUsesTheSystemCodePage) {
    // Kind 0 follows the machine's ANSI code page, so the expected byte holds only where that page
    // is 1252.
    if (::GetACP() != 1252) GTEST_SKIP() << "system ANSI code page is " << ::GetACP();
    CStringConverter c(std::wstring(L"\u00e9"), Tarnby::CP::kAnsi);
    EXPECT_EQ(c.Narrow(), "\xE9");
}

TEST(StringConverter, ToWideDecodesUtf8AndCodePages) {
    std::wstring out;
    EXPECT_TRUE(CStringConverter(std::string(), Tarnby::CP::kUtf8).ToWide("\xC3\xA9t\xC3\xA9", out));
    EXPECT_EQ(out, L"\u00e9t\u00e9");
    // In code page 1252, byte 80 decodes to the euro sign U+20AC.
    EXPECT_TRUE(CStringConverter(std::string(), Tarnby::CP::kCodePage, 1252).ToWide("\x80", out));
    EXPECT_EQ(out, L"\u20ac");
}

TEST(StringConverter, NarrowAndWideAreMadeOnDemandFromTheOtherForm) {
    CStringConverter fromWide(std::wstring(L"caf\u00e9"), Tarnby::CP::kUtf8);
    EXPECT_EQ(fromWide.Narrow(), "caf\xC3\xA9");
    // After Narrow, Wide still gives the constructor's text; nothing is converted back.
    EXPECT_EQ(fromWide.Wide(), L"caf\u00e9");
    CStringConverter fromNarrow(std::string("caf\xC3\xA9"), Tarnby::CP::kUtf8);
    EXPECT_EQ(fromNarrow.Wide(), L"caf\u00e9");
}

TEST(Exception, TextPerKind) {
    const struct {
        int kind;
        const char* text;
    } cases[] = {
        {0, "Attempt to access a NULL pointer."},
        {1, "Memory is too low to complete the operation."},
        {2, "Buffer is too small to hold requested data."},
        {3, "Bad params were used."},
        {7, ""},
        {-1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        try {
            // Kinds 0 to 3 each have a fixed message; kinds outside that range, such as 7 and -1,
            // give the empty text.
            throw CException(c.kind);
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
    }
}
