/*
 * Table-driven checks of the upload helpers. Each case pairs an input with the exact expected
 * output, and a failure prints the input or the case name.
 */
#include "weblink/upload_file.h"

#include <gtest/gtest.h>

using namespace weblink;

// In the third case the leading quote is dropped, rfind then finds and removes only the closing
// quote, and the inner quote after "a" survives.
TEST(CleanPath, RemovesQuotesOnlyAroundAQuotedPath) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"\"C:\\refs\\a.ris\"", "C:\\refs\\a.ris"},
        {"\"C:\\refs\\a.ris", "C:\\refs\\a.ris"},
        {"\"C:\\a\"b\\c.ris\"", "C:\\a\"b\\c.ris"},   // only the last remaining quote goes
        {"C:\\refs\\a\".ris\"", "C:\\refs\\a\".ris\""},  // not quoted: every quote stays
        {"", ""},
        {"\"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CleanPath(c.in), c.out) << c.in;
}

// In the fourth case the dot comes from the directory name, because rfind searches the whole path
// and not just the file name.
TEST(FileType, IsTheTextAfterTheLastDot) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"C:\\refs\\export.ris", "ris"},
        {"C:\\refs\\export.tar.bib", "bib"},
        {"C:\\refs\\export", "C:\\refs\\export"},
        {"C:\\my.refs\\export", "refs\\export"},
        {"C:\\refs\\export.", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FileType(c.in), c.out) << c.in;
}

// For "a\r\r\nb" the first CR is kept because another CR follows it, and the second CR is dropped
// because LF follows it.
TEST(TextModeContent, FoldsCrLfAndStopsAtCtrlZ) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"TY  - JOUR\r\nER  - \r\n", "TY  - JOUR\nER  - \n"},
        {"a\rb\n\r", "a\rb\n\r"},  // lone CRs stay
        {"a\r\r\nb", "a\r\nb"},
        {std::string("a\x1A" "b\r\n", 5), "a"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TextModeContent(c.in), c.out);
}

// Every case that starts with a UTF-16 mark yields output that starts with the UTF-8 mark, and
// both the zero character and 0x1A end the text right after "a".
TEST(UploadContent, Utf16FilesBecomeUtf8AndOthersAreTextMode) {
    const struct {
        const char* name;
        std::string in, out;
    } cases[] = {
        {"utf16le", std::string("\xFF\xFE" "a\0\xE9\0\r\0\n\0", 10), "\xEF\xBB\xBF" "a\xC3\xA9\n"},
        {"utf16be", std::string("\xFE\xFF\0a\x4E\x2D", 6), "\xEF\xBB\xBF" "a\xE4\xB8\xAD"},
        {"utf16_zero_ends", std::string("\xFF\xFE" "a\0\0\0b\0", 8), "\xEF\xBB\xBF" "a"},
        {"utf16_ctrl_z_ends", std::string("\xFF\xFE" "a\0\x1A\0b\0", 8), "\xEF\xBB\xBF" "a"},
        {"utf8_with_mark", "\xEF\xBB\xBFTY\r\n", "\xEF\xBB\xBFTY\n"},
        {"latin1", "Caf\xE9\r\n", "Caf\xE9\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(UploadContent(c.in), c.out) << c.name;
}
