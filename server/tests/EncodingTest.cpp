#include <gtest/gtest.h>

#include <algorithm>

#include "TextEncoding.h"

namespace refloom {
namespace {

struct FileCase {
  const char *name;
  std::string bytes;
  DetectedEncoding encoding;
  std::string utf8;
};

TEST(DecodeFileBytes, DetectsEncodingAndDecodes) {
  const FileCase cases[] = {
      {"utf8 with mark", "\xEF\xBB\xBFTY  - M\xC3\xBCller", DetectedEncoding::Utf8Bom, "TY  - M\xC3\xBCller"},
      {"plain utf8", "caf\xC3\xA9", DetectedEncoding::Utf8, "caf\xC3\xA9"},
      {"windows-1252 quotes", "\x93quoted\x94 caf\xE9", DetectedEncoding::Windows1252,
       "\xE2\x80\x9Cquoted\xE2\x80\x9D caf\xC3\xA9"},
      {"utf16le with mark", std::string("\xFF\xFE" "A\0\xE9\0", 6), DetectedEncoding::Utf16LE, "A\xC3\xA9"},
      {"utf16be without mark", std::string("\0@\0a\0r\0t", 8), DetectedEncoding::Utf16BE, "@art"},
      {"utf16be surrogate pair", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), DetectedEncoding::Utf16BE,
       "\xF0\x9F\x98\x80"},
  };
  for (const auto &c : cases) {
    DetectedEncoding found{};
    EXPECT_EQ(decodeFileBytes(c.bytes, &found), c.utf8) << c.name;
    EXPECT_EQ(found, c.encoding) << c.name;
  }
}

TEST(Latin1CharsToBytes, UndoesTheExportHelpersStringMode) {
  std::string bytes = "unchanged";
  // UTF-8 "é" (C3 A9) sent as the Latin-1 characters Ã and ©.
  ASSERT_TRUE(latin1CharsToBytes("\xC3\x83\xC2\xA9t\xC3\xA9", bytes));
  EXPECT_EQ(bytes, "\xC3\xA9t\xE9");
  // A character above U+00FF cannot come from that mode: nothing changes.
  bytes = "unchanged";
  EXPECT_FALSE(latin1CharsToBytes("\xE2\x82\xAC", bytes));
  EXPECT_EQ(bytes, "unchanged");
}

TEST(PercentDecodeCandidates, ReadsBothSignInEncoders) {
  struct Case {
    const char *encoded;
    const char *expected;  // must be among the candidates
    bool first;            // and be the first one
  };
  const Case cases[] = {
      {"a%2Eb%40c%2Eorg", "a.b@c.org", true},          // export helper: every non-alphanumeric byte
      {"p%C3%A9w", "p\xC3\xA9w", true},                  // export helper: UTF-8 bytes
      {"p\xC3\xA9w%20x", "p\xC3\xA9w x", true},          // plug-in: letters as they are, space as %20
      {"%40a", "@a", true},                              // plug-in: "%40" then the letter a
      {"x%D7y", "x\xC3\x97y", false},                    // plug-in: U+00D7 as %D7
      {"%20AC%2B", "\xE2\x82\xAC+", false},              // plug-in: U+20AC as four digits
      {"x%D83D%DE00", "x\xF0\x9F\x98\x80", false},       // plug-in: a surrogate pair
  };
  for (const auto &c : cases) {
    const auto candidates = percentDecodeCandidates(c.encoded);
    ASSERT_FALSE(candidates.empty());
    if (c.first) {
      EXPECT_EQ(candidates.front(), c.expected) << c.encoded;
    } else {
      EXPECT_NE(std::find(candidates.begin(), candidates.end(), c.expected), candidates.end()) << c.encoded;
    }
  }
}

TEST(PercentEncode, KeepsUnreservedAndEncodesSeparators) {
  EXPECT_EQ(percentEncode("Status~Off"), "Status~Off");
  EXPECT_EQ(percentEncode("Timeout~90;RefreshDisabled~No"), "Timeout~90%3BRefreshDisabled~No");
  EXPECT_EQ(percentDecode(percentEncode("a b;c=\xC3\xA9")), "a b;c=\xC3\xA9");
}

TEST(HtmlEscape, EscapesMarkupAndQuotes) {
  EXPECT_EQ(htmlEscape("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
}

} // namespace
} // namespace refloom
