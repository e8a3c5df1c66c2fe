#include "weblink/upload_file.h"

#include <gtest/gtest.h>

using namespace weblink;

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
