/*
 * Checks the reference parsers: parseReferences given a format from formatFromHint, the field
 * mapping of the per-format parsers, and BibTeX macro expansion under a size bound. The first
 * table records how records are counted in files as exporters write them, including rows where the
 * content overrides the hinted format. Each row's name is streamed with its failures.
 */
#include <gtest/gtest.h>

#include "References.h"

namespace refloom {
namespace {

// count is the number of records expected; format and firstTitle are compared only when count is
// above zero.
struct ParseCase {
  const char *name;
  const char *hint;
  std::string text;
  RefFormat format;
  size_t count;
  const char *firstTitle;
};

// Notable rows: "ERRORS" at the start of a continuation line does not end a record; a second TY
// stays inside its record; a record cut off without ER still counts; an ISI-tagged file with the
// RIS hint yields none; @comment, @string and @preamble are not entries; "%0" inside an EndNote
// block without a blank line does not split it; a wrapped Medline title is joined with one space.
TEST(ParseReferences, CountsRecordsTheWayExportersWriteThem) {
  const ParseCase cases[] = {
      {"ris basic", "ris", "TY  - JOUR\nTI  - One\nAU  - Doe, J\nPY  - 2001/02/03\nER  - \n", RefFormat::Ris, 1, "One"},
      {"ris: ER without trailing blank, CRLF", "ris", "TY  - JOUR\r\nT1  - A\r\nER  -\r\nTY  - BOOK\r\nTI  - B\r\nER  -",
       RefFormat::Ris, 2, "A"},
      {"ris: continuation line starting with ER", "ris",
       "TY  - JOUR\nTI  - T\nAB  - starts\nERRORS are discussed here\nER  - \n", RefFormat::Ris, 1, "T"},
      {"ris: second TY stays in the record", "ris", "TY  - JOUR\nTY  - BOOK\nTI  - Only\nER  - \n", RefFormat::Ris, 1,
       "Only"},
      {"ris: lone CR separates tags", "ris", "TY  - JOUR\rTI  - Cr\rER  - \r", RefFormat::Ris, 1, "Cr"},
      {"ris: noise lines between records", "ris",
       "Record #1 of 2\nTY  - JOUR\nTI  - N1\nER  - \n\nRecord #2 of 2\nTY  - JOUR\nTI  - N2\nER  - \n", RefFormat::Ris,
       2, "N1"},
      {"ris: last record without ER", "ris", "TY  - JOUR\nTI  - Cut\n", RefFormat::Ris, 1, "Cut"},
      {"isi tagged file named .ris has no records", "ris", "FN Clarivate\nPT J\nAU Doe, J\nTI Title\nER\nEF\n",
       RefFormat::Ris, 0, nullptr},
      {"bibtex with comment, string, preamble", "bib",
       "@comment{x @article{no,}}\n@string{j = \"Journal\"}\n@preamble{\"p\"}\n"
       "@Article{k1, title = {The {Big} Title}, journal = j, author = {Doe, J and Roe, R}, year = 1999}\n",
       RefFormat::BibTeX, 1, "The Big Title"},
      {"bibtex mixed closers and free text", "bib",
       "my notes, mail a@b.org\n@misc{a, title=\"One\"}\n@book(b, title={Two}}\n", RefFormat::BibTeX, 2, "One"},
      {"bibtex accents", "bib", "@article{k, title={Caf\\'{e} \\\"{o}}}", RefFormat::BibTeX, 1,
       "Caf\xC3\xA9 \xC3\xB6"},
      {"endnote blocks", "enw", "%0 Journal Article\n%T First\n%A Doe, J\n\n%0 Book\n%T Second\n", RefFormat::EndNote,
       2, "First"},
      {"endnote tag soup in one block", "enw", "%0 Book\n%T X\n%0 Journal Article\n%T Y\n", RefFormat::EndNote, 1, "X"},
      {"endnote without type or title", "enw", "%A testA", RefFormat::EndNote, 0, nullptr},
      {"medline", "nbib",
       "PMID- 1\nTI  - Wrapped\n      title\nFAU - Doe, John\nAU  - Doe J\nAID - 10.1/x [doi]\n\nPMID- 2\nTI  - B\n",
       RefFormat::Medline, 2, "Wrapped title"},
      {"content decides when the type says nothing", "txt", "TY  - JOUR\nTI  - In txt\nER  - \n", RefFormat::Ris, 1,
       "In txt"},
      {"content decides when the type is wrong", "ris", "PMID- 9\nTI  - Med\n", RefFormat::Medline, 1, "Med"},
      {"garbage", "ris", "\x01\x02 not references at all {", RefFormat::Ris, 0, nullptr},
  };
  for (const auto &c : cases) {
    const ImportResult r = parseReferences(c.text, formatFromHint(c.hint));
    EXPECT_EQ(r.references.size(), c.count) << c.name;
    // When no records are expected the detected format is not asserted, as in the garbage row.
    if (c.count > 0) {
      EXPECT_EQ(r.format, c.format) << c.name;
      // Keeps the indexing in bounds when the count check above has already failed.
      if (!r.references.empty()) {
        EXPECT_EQ(r.references[0].title, c.firstTitle) << c.name;
      }
    }
  }
}

TEST(ParseReferences, MapsFields) {
  // PY "2020///" keeps only the year, and SP with EP are joined as "10-20".
  const auto ris = parseRis("TY  - JOUR\nTI  - T\nAU  - A, B\nAU  - C, D\nPY  - 2020///\nJO  - J\nVL  - 3\n"
                            "IS  - 4\nSP  - 10\nEP  - 20\nDO  - 10.1/abc\nER  - \n");
  ASSERT_EQ(ris.size(), 1u);
  EXPECT_EQ(ris[0].authors, (std::vector<std::string>{"A, B", "C, D"}));
  EXPECT_EQ(ris[0].year, "2020");
  EXPECT_EQ(ris[0].journal, "J");
  EXPECT_EQ(ris[0].pages, "10-20");
  EXPECT_EQ(ris[0].doi, "10.1/abc");

  const auto med = parseMedline("PMID- 1\nAU  - Doe J\nFAU - Doe, John\nDP  - 2019 Mar\nAID - 10.2/y [doi]\n");
  ASSERT_EQ(med.size(), 1u);
  // With both tags present, the full FAU name is kept and the short AU form is not added.
  EXPECT_EQ(med[0].authors, (std::vector<std::string>{"Doe, John"}));
  EXPECT_EQ(med[0].year, "2019");
  // The " [doi]" marker after the AID value is stripped, and DP "2019 Mar" gives the year.
  EXPECT_EQ(med[0].doi, "10.2/y");
}

// "@string{aN = aM # aM}" lines double a value each: 40 of them would make a
// terabyte from a few kilobytes unless expansion is bounded.
std::string doublingStrings(int levels, const std::string &field) {
  std::string text = "@string{a0 = \"xxxxxxxxxx\"}\n";
  for (int i = 1; i <= levels; ++i)
    text += "@string{a" + std::to_string(i) + " = a" + std::to_string(i - 1) + " # a" + std::to_string(i - 1) + "}\n";
  return text + "@article{k, title = {Doubled}, " + field + " = a" + std::to_string(levels) + "}\n";
}

TEST(ParseBibTeX, MacroExpansionIsBoundedAndOrdinaryMacrosStillExpand) {
  struct Case {
    const char *name;
    std::string text;
    const char *journal;  // expected text, or nullptr to check only the size bound
  };
  const Case cases[] = {
      {"macro and literal", "@string{jbc = \"J Biol Chem\"}@article{k, title={T}, journal = jbc # \" 12\"}",
       "J Biol Chem 12"},
      {"macro used by many entries",
       "@string{j = {Journal}}\n@article{a, journal = j}\n@article{b, journal = j}\n@article{c, journal = j # j}",
       "Journal"},
      {"a few doublings", doublingStrings(3, "journal"), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
      {"forty doublings", doublingStrings(40, "journal"), nullptr},
  };
  for (const auto &c : cases) {
    const auto refs = parseBibTeX(c.text);
    ASSERT_FALSE(refs.empty()) << c.name;
    if (c.journal) {
      EXPECT_EQ(refs[0].journal, c.journal) << c.name;
    } else {
      EXPECT_EQ(refs[0].title, "Doubled") << c.name;
      // The bound allows 8 bytes per input byte plus 64 KiB; the "Doubled" title shows that the
      // entry itself was still parsed.
      EXPECT_LE(refs[0].journal.size(), 8 * c.text.size() + 65536) << c.name;
    }
  }
}

// Hints match in any letter case, with or without a leading dot, and as MIME types or filter
// names; "ref" maps to EndNote, and a path with no usable extension gives Unknown.
TEST(FormatFromHint, AcceptsTypesMimeTypesAndFilterNames) {
  EXPECT_EQ(formatFromHint(".RIS"), RefFormat::Ris);
  EXPECT_EQ(formatFromHint("application/x-research-info-systems"), RefFormat::Ris);
  EXPECT_EQ(formatFromHint("BibTeX"), RefFormat::BibTeX);
  EXPECT_EQ(formatFromHint("ref"), RefFormat::EndNote);
  EXPECT_EQ(formatFromHint("MEDLINE"), RefFormat::Medline);
  EXPECT_EQ(formatFromHint("C:\\Users\\x\\file"), RefFormat::Unknown);
}

} // namespace
} // namespace refloom
