// Real exports and saved article pages from the shared fixtures: every
// reference file must give the record count its manifest states, through the
// parser and through a DirectImport as the export helper sends it; every
// saved article page must have its citation found.
#include <gtest/gtest.h>

#include <sstream>

#include "Capture.h"
#include "References.h"
#include "TestSupport.h"
#include "TextEncoding.h"

namespace refloom {
namespace {

struct ManifestRow {
  std::string file;
  std::string format;
  size_t records = 0;
};

std::vector<ManifestRow> referenceRows(const std::string &dir) {
  std::string manifest;
  std::vector<ManifestRow> rows;
  if (!test::readFile(dir + "/MANIFEST.tsv", manifest)) return rows;
  std::istringstream in(manifest);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> cols;
    std::istringstream fields(line);
    std::string col;
    while (std::getline(fields, col, '\t')) cols.push_back(col);
    if (cols.size() < 7) continue;
    const std::string &format = cols[5];
    if (format != "ris" && format != "bib" && format != "enw" && format != "medline") continue;
    rows.push_back({cols[0], format, static_cast<size_t>(std::stoul(cols[6]))});
  }
  return rows;
}

std::string extensionOf(const std::string &file) {
  const size_t dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(dot + 1);
}

class Fixtures : public ::testing::Test {
protected:
  void SetUp() override {
    dir_ = test::fixturesDir();
    if (dir_.empty()) GTEST_SKIP() << "shared fixtures not found (set REFLOOM_FIXTURES_DIR)";
  }
  std::string dir_;
};

TEST_F(Fixtures, ReferenceFilesGiveTheirManifestCounts) {
  const auto rows = referenceRows(dir_);
  ASSERT_GT(rows.size(), 50u);
  for (const auto &row : rows) {
    std::string bytes;
    ASSERT_TRUE(test::readFile(dir_ + "/" + row.file, bytes)) << row.file;
    const ImportResult r = parseReferences(decodeFileBytes(bytes), formatFromHint(extensionOf(row.file)));
    EXPECT_EQ(r.references.size(), row.records) << row.file;
    for (const auto &ref : r.references) EXPECT_TRUE(isValidUtf8(ref.title)) << row.file;
  }
}

// Every metadata tag of this page is broken on purpose (badcontent=…) and its
// title is empty: the plug-in must be told that nothing was found.
TEST_F(Fixtures, PageWithOnlyBrokenMetadataGivesNothing) {
  std::string bytes;
  ASSERT_TRUE(test::readFile(dir_ + "/html/htmlmetadata-turtle_article_errors.html", bytes));
  EXPECT_EQ(recognizeCitations(decodeFileBytes(bytes), "http://example.org/", "").kind,
            CaptureOutcome::Kind::Nothing);
}

TEST_F(Fixtures, DirectImportOfEveryFileStoresItsRecords) {
  test::ServerFixture f;
  const std::string cookie = f.signIn();
  int64_t expectedTotal = 0;
  for (const auto &row : referenceRows(dir_)) {
    std::string bytes;
    ASSERT_TRUE(test::readFile(dir_ + "/" + row.file, bytes));
    // The export helper hands the content on as a C string, so a UTF-16
    // file never reaches the service whole; those are covered above.
    if (bytes.find('\0') != std::string::npos) continue;
    // The export helper reads in text mode: CR LF becomes LF, 0x1A ends the file.
    std::string content;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\x1A') break;
      if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
      content.push_back(bytes[i]);
    }
    auto res = f.exportHelperCall(
        "DirectImport",
        test::exportHelperEnvelope("DirectImport", {{"version", "4.0"}, {"mimeType", extensionOf(row.file)},
                                                    {"data", test::exportHelperText(content)},
                                                    {"length", std::to_string(content.size())}}),
        cookie);
    ASSERT_TRUE(res) << row.file;
    EXPECT_EQ(test::resultText(res->body, "DirectImportResult"), std::to_string(row.records)) << row.file;
    expectedTotal += static_cast<int64_t>(row.records);
  }
  EXPECT_EQ(f.libraryCount(), expectedTotal);
}

TEST_F(Fixtures, SavedArticlePagesHaveTheirCitationsFound) {
  struct Page {
    const char *file;
    size_t citations;
    const char *titleStart;  // of the first citation
  };
  const Page pages[] = {
      {"metascraper-arxiv.org-abs-1706.03762.html", 1, "Attention Is All You Need"},
      {"metascraper-journals.plos.org-pone.0000001.html", 1, ""},
      {"metascraper-pmc.ncbi.nlm.nih.gov-PMC3531190.html", 1, ""},
      {"metascraper-www.nature.com-s41586-021-03819-2.html", 1, "Highly accurate protein structure prediction"},
      {"metascraper-www.sciencedirect.com-S2352485522001888.html", 1, ""},
      {"trafilatura-link.springer.com.1007.html", 1, ""},
      {"trafilatura-acpjournals.org.3075.html", 1, ""},
      {"trafilatura-nature.com.telescope.html", 1, ""},
      {"trafilatura-en.wikipedia.org.tsne.html", 11, ""},
      {"trafilatura-bibliothek2null.de.mai.html", 1, ""},
      {"trafilatura-laviedesidees.fr.evaluation.html", 1, ""},
      {"trafilatura-die-tagespost.de.Demut.html", 1, ""},
      {"htmldate-hundeverein-querfurt.de.html", 1, ""},
      {"readability-ietf-1.html", 1, ""},
      {"htmlmetadata-turtle_article.html", 2, "Turtles are AWESOME!!1"},
      {"extruct-dublincore_test.html", 1, ""},
  };
  for (const auto &p : pages) {
    std::string bytes;
    ASSERT_TRUE(test::readFile(dir_ + "/html/" + p.file, bytes)) << p.file;
    const CaptureOutcome out = recognizeCitations(decodeFileBytes(bytes), "http://example.org/page", "");
    ASSERT_EQ(out.kind, CaptureOutcome::Kind::Citations) << p.file;
    ASSERT_FALSE(out.citations.empty()) << p.file;
    EXPECT_EQ(out.citations.size(), p.citations) << p.file;
    EXPECT_FALSE(out.citations[0].title.empty()) << p.file;
    EXPECT_EQ(out.citations[0].title.rfind(p.titleStart, 0), 0u) << p.file << ": " << out.citations[0].title;
  }
}

} // namespace
} // namespace refloom
