/*
 * Tests the pure text helpers behind the shared session record. They split a cookie list into
 * session cookies and command cookies, and split one cookie at its equals sign. They turn registry
 * value bytes into text, and parse and format the "hex sequence, space, cookie list" record. They
 * also turn decoded command items into actions and build the Marks folder path. Each test walks a
 * table of cases under SCOPED_TRACE, so a failing row names its input. Outputs start as sentinel
 * values, so a test can tell an untouched output from one set to empty.
 */
#include "client/session/session_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Action = SessionCommand::Action;

// Drains the list by calling NextSessionCookie until it returns false, collecting each cookie it
// hands back. A command handler is built only when a vector is given; with nullptr the
// std::function stays empty, which is the case WithoutAHandlerCommandsAreSkipped depends on.
std::vector<std::wstring> TakeAll(std::wstring list, std::vector<std::wstring>* commands) {
    std::vector<std::wstring> cookies;
    std::wstring cookie = L"sentinel";
    std::function<void(const std::wstring&)> onCommand;
    if (commands) onCommand = [commands](const std::wstring& c) { commands->push_back(c); };
    while (NextSessionCookie(list, cookie, onCommand)) {
        cookies.push_back(cookie);
        // The cookie is reset before every call, so the check after the loop proves that the
        // final, failing call did not write it.
        cookie = L"sentinel";
    }
    EXPECT_EQ(cookie, L"sentinel") << "the end of the list must leave the cookie alone";
    // The list is taken by value and consumed in place, so once the end is reported nothing may be
    // left, not even separators, blanks or a trailing line break.
    EXPECT_TRUE(list.empty());
    return cookies;
}

}  // namespace

TEST(NextSessionCookie, KeepsSessionCookiesByCaseSensitivePrefixAndHandsOverCommands) {
    const struct {
        const wchar_t* list;
        std::vector<std::wstring> cookies;
        std::vector<std::wstring> commands;
    } cases[] = {
        {L"SID=x;PQSC=y", {L"SID=x", L"PQSC=y"}, {}},
        // The Internet layer's own form, with a space after each separator.
        {L"a=1; SID=x; Client_url=http://h/a;b; PQSC=y", {L"SID=x", L"Client_url=http://h/a", L"PQSC=y"}, {}},
        {L"PQSCtest=1; sid=1; Sid=2; xSID=3", {L"PQSCtest=1"}, {}},
        {L"SIDonly", {L"SIDonly"}, {}},
        {L"PQCMD=z;SID=x", {L"SID=x"}, {L"PQCMD=z"}},
        {L"PQCMD=Status~Off", {}, {L"PQCMD=Status~Off"}},
        // What a text file holds: a line break at the end.
        {L"SID=f;PQSC=g\r\n", {L"SID=f", L"PQSC=g"}, {}},
        {L"SID=x;", {L"SID=x"}, {}},
        {L"  \t ", {}, {}},
        {L"", {}, {}},
        {L"a=1;b=2", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.list)));
        std::vector<std::wstring> commands;
        EXPECT_EQ(TakeAll(c.list, &commands), c.cookies);
        EXPECT_EQ(commands, c.commands);
    }
}

TEST(NextSessionCookie, WithoutAHandlerCommandsAreSkipped) {
    // With no handler, PQCMD items are still consumed and simply dropped, so both commands around
    // SID=x vanish and only SID=x is returned.
    EXPECT_EQ(TakeAll(L"PQCMD=z;SID=x;PQCMD=w", nullptr), std::vector<std::wstring>{L"SID=x"});
}

// The split point is the first '=' at index 1 or later. "PQSC=a=b" keeps "a=b" as the value, and a
// cookie with no '=' is all name with an empty value. In "=abc" the only '=' is at index 0, so it
// too is all name. The sentinels show that both outputs are written in every case.
TEST(SplitCookie, SplitsAtTheFirstEqualsSignAfterTheFirstCharacter) {
    const struct {
        const wchar_t* cookie;
        const wchar_t* name;
        const wchar_t* value;
    } cases[] = {
        {L"SID=x", L"SID", L"x"},
        {L"PQSC=a=b", L"PQSC", L"a=b"},
        {L"SID=", L"SID", L""},
        {L"SIDonly", L"SIDonly", L""},
        {L"=abc", L"=abc", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.cookie)));
        std::wstring name = L"sentinel", value = L"sentinel";
        SplitCookie(c.cookie, name, value);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(value, c.value);
    }
}

// The bytes are read as little-endian UTF-16 pairs up to the first zero character or the end. A
// dangling odd byte is dropped, so {'1',0,' ',0,'S'} gives "1 " and not "1 S". In the last row the
// pair 0x3B,0x26 becomes U+263B, which shows the second byte is the high one.
TEST(RecordText, ValueBytesGiveExactlyTheStoredCharacters) {
    const struct {
        const char* name;
        std::vector<unsigned char> bytes;
        std::wstring text;
    } cases[] = {
        {"unterminated", {'1', 0, ' ', 0, 'S', 0}, L"1 S"},
        {"terminated", {'1', 0, ' ', 0, 'S', 0, 0, 0}, L"1 S"},
        {"odd_byte", {'1', 0, ' ', 0, 'S'}, L"1 "},
        {"terminator_only", {0, 0}, L""},
        {"wide_character", {0xE9, 0x00, 0x3B, 0x26}, L"\u00e9\u263b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecordTextFromValue(c.bytes.data(), c.bytes.size()), c.text);
    }
}

// The sequence is read as hex, upper or lower case, with or without "0x". The cookies are
// everything after the first space; when the text has no space, the whole text is returned as the
// cookies, as with "1a" and "1aSID=x". "ffffffff" reads back as -1, and "123456789" keeps its low
// 32 bits. In "0xg x" only the leading "0" is taken.
TEST(RecordText, ParsesTheHexSequenceAndTheCookiesAfterTheFirstSpace) {
    const struct {
        const wchar_t* text;
        long sequence;
        const wchar_t* cookies;
    } cases[] = {
        {L"1000 ", 0x1000, L""},
        {L"1a SID=x;PQSC=y", 26, L"SID=x;PQSC=y"},
        {L"1A SID=x y", 26, L"SID=x y"},
        {L"0x1f SID=x", 31, L"SID=x"},
        {L"1a", 26, L"1a"},  // no space: the whole text
        {L"1aSID=x", 0x1a, L"1aSID=x"},
        {L"ffffffff ", -1, L""},
        {L"123456789 x", 0x23456789, L"x"},  // the low 32 bits, as "%x" keeps them
        {L"0xg x", 0, L"x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        long sequence = 77;
        std::wstring cookies = L"sentinel";
        ASSERT_TRUE(ParseRecordText(c.text, sequence, cookies));
        EXPECT_EQ(sequence, c.sequence);
        EXPECT_EQ(cookies, c.cookies);
    }
    // Each of these is rejected: empty text, a lone space, no leading hex digit, or a minus sign.
    // A rejection must leave both outputs exactly as they were.
    for (const wchar_t* text : {L"", L" ", L"zz SID=x", L"-1 SID=x", L"SID=x"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
        long sequence = 77;
        std::wstring cookies = L"sentinel";
        EXPECT_FALSE(ParseRecordText(text, sequence, cookies));
        EXPECT_EQ(sequence, 77);
        EXPECT_EQ(cookies, L"sentinel");
    }
}

// Formatting writes lower-case hex with no prefix or padding, then one space, then the cookies, so
// an empty list still ends in a space ("1000 "). The value -1 is written as its 32-bit pattern.
// The round trip with 0x7fffffff shows the largest positive sequence survives parsing.
TEST(RecordText, FormatsLowerCaseHexAndReadsBack) {
    EXPECT_EQ(FormatRecordText(0x1000, L""), L"1000 ");
    EXPECT_EQ(FormatRecordText(0xAB, L"SID=x;PQSC=y"), L"ab SID=x;PQSC=y");
    EXPECT_EQ(FormatRecordText(-1, L"x"), L"ffffffff x");
    long sequence = 0;
    std::wstring cookies;
    ASSERT_TRUE(ParseRecordText(FormatRecordText(0x7fffffff, L"SID=x"), sequence, cookies));
    EXPECT_EQ(sequence, 0x7fffffff);
    EXPECT_EQ(cookies, L"SID=x");
}

// Items are split at ';' and then at '~'. Item names and keywords such as Off, AnnPick, TRUE and
// yes match in any case, while "On" and "Offline" give nothing. With annotationsDisabled set,
// Status~AnnPick and AnnotationPath are dropped but Status~Off is not. Timeout gives 0 when no
// number can be read. Refresh~no is ignored, and the Disabled flags are true only for "yes", so
// "1" gives false. Unknown and empty items are skipped, and results keep their input order.
TEST(SessionCommands, ItemsAreMatchedWithoutCaseAndAnnotationItemsObeyTheOption) {
    struct Expected {
        Action action;
        std::wstring text;
        unsigned long number;
        bool flag;
    };
    const struct {
        const wchar_t* decoded;
        bool annotationsDisabled;
        std::vector<Expected> expected;
    } cases[] = {
        {L"Status~Off", false, {{Action::SignOut, L"", 0, false}}},
        {L"sTATUS~oFF", true, {{Action::SignOut, L"", 0, false}}},
        {L"Status~On", false, {}},
        {L"Status~Offline", false, {}},
        {L"Status~AnnPick", false, {{Action::ShowPicker, L"", 0, false}}},
        {L"Status~annpick", true, {}},
        {L"AnnotationPath~C:\\Notes", false, {{Action::SetAnnotationPath, L"C:\\Notes", 0, false}}},
        {L"AnnotationPath~C:\\Notes", true, {}},
        {L"Timeout~90;RefreshDisabled~No",
         false,
         {{Action::SetTimeout, L"", 90, false}, {Action::SetRefreshDisabled, L"", 0, false}}},
        {L"Timeout~abc", false, {{Action::SetTimeout, L"", 0, false}}},
        {L"Timeout~", false, {{Action::SetTimeout, L"", 0, false}}},
        {L"Refresh~TRUE;Refresh~no", false, {{Action::RecordRecache, L"", 0, false}}},
        {L"RefreshDisabled~yes;TimeoutDisabled~Yes;TimeoutDisabled~1",
         false,
         {{Action::SetRefreshDisabled, L"", 0, true},
          {Action::SetTimeoutDisabled, L"", 0, true},
          {Action::SetTimeoutDisabled, L"", 0, false}}},
        {L"Unknown~1;;Timeout~5;", false, {{Action::SetTimeout, L"", 5, false}}},
        {L"Status~Off;Timeout~7",
         false,
         {{Action::SignOut, L"", 0, false}, {Action::SetTimeout, L"", 7, false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.decoded)) + (c.annotationsDisabled ? " (off)" : ""));
        const std::vector<SessionCommand> got = ParseSessionCommands(c.decoded, c.annotationsDisabled);
        // Asserting the size first keeps the index loop below from reading past either vector.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].action, c.expected[i].action) << i;
            EXPECT_EQ(got[i].text, c.expected[i].text) << i;
            EXPECT_EQ(got[i].number, c.expected[i].number) << i;
            EXPECT_EQ(got[i].flag, c.expected[i].flag) << i;
        }
    }
}

// Exactly one backslash is placed before "Marks", whether or not the given folder already ends in
// one.
TEST(MarksFolderPath, AddsTheSeparatorOnlyWhenMissing) {
    EXPECT_EQ(MarksFolderPath(L"C:\\Ann"), L"C:\\Ann\\Marks");
    EXPECT_EQ(MarksFolderPath(L"C:\\Ann\\"), L"C:\\Ann\\Marks");
}
