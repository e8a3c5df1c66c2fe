/*
 * Exercises the capture helpers: resolving links against a page address, a lenient HTML tag
 * scanner, and recognizeCitations, which turns a page into citations, reference-file links or
 * nothing. The citation table fixes the order of preference: metadata tags and COinS spans first,
 * then links to reference files, then Open Graph, and the page title last. Every table row streams
 * its name or input with a failure.
 */
#include <gtest/gtest.h>

#include "Capture.h"

namespace refloom {
namespace {

// The base's query and fragment are dropped for relative paths, but a query-only reference keeps
// the base path. Dot segments are applied in turn, so "./.././../" from /a/b/ climbs two levels to
// the root.
TEST(ResolveUrl, ResolvesPageLinks) {
  const char *base = "http://pubs.example.org/a/b/page.html?x=1#top";
  const std::pair<const char *, const char *> cases[] = {
      {"cite.ris", "http://pubs.example.org/a/b/cite.ris"},
      {"../export/cite.ris?id=7", "http://pubs.example.org/a/export/cite.ris?id=7"},
      {"/root.bib", "http://pubs.example.org/root.bib"},
      {"//cdn.example.org/f.enw", "http://cdn.example.org/f.enw"},
      {"?format=ris", "http://pubs.example.org/a/b/page.html?format=ris"},
      {"https://other.example/x.nbib", "https://other.example/x.nbib"},
      {"./.././../up.ris", "http://pubs.example.org/up.ris"},
  };
  for (const auto &c : cases) EXPECT_EQ(resolveUrl(base, c.first), c.second) << c.first;
}

// One string gathers the markup the scanner must survive: a meta tag inside a script string,
// another inside a comment, upper-case names with unquoted and single-quoted values, named and
// numeric character references, a ">" inside a quoted value, and a bare "<" in body text.
TEST(ScanHtml, ToleratesRealWorldMarkup) {
  const std::string html =
      "<html><head><title>A &amp; B</title><script>var s = '<meta name=\"citation_title\" content=\"no\">';</script>"
      "<!-- <meta name=x content=y> -->"
      "<META NAME=citation_title CONTENT='Caf&eacute; &#x263A; \"quoted\"'>"
      "<meta name=\"dc.creator\" content=\"one > two\"></head><body><p>1 < 2<span class=x>";
  std::vector<HtmlTag> metas;
  std::string title;
  scanHtml(html, [&](const HtmlTag &t) {
    if (t.name == "meta") metas.push_back(t);
    // The title text arrives with "&amp;" already decoded.
    if (t.name == "title") title = t.text;
  });
  EXPECT_EQ(title, "A & B");
  // Exactly two are expected; the tags inside the script and the comment must not be reported.
  ASSERT_EQ(metas.size(), 2u);
  // Looked up as "name" although the tag wrote NAME.
  EXPECT_EQ(*metas[0].attr("name"), "citation_title");
  // The named and hexadecimal references come out as UTF-8, and the inner double quotes are kept.
  EXPECT_EQ(*metas[0].attr("content"), "Caf\xC3\xA9 \xE2\x98\xBA \"quoted\"");
  EXPECT_EQ(*metas[1].attr("content"), "one > two");
}

// One table row. Every page is parsed against the same article URL, and count means citations or
// links depending on kind.
struct RecognizeCase {
  const char *name;
  std::string html;
  CaptureOutcome::Kind kind;
  size_t count;           // citations or links
  const char *firstText;  // first citation's title or first link
};

// Notable rows: a citation_reference whose content mentions citation_title does not become a
// second citation; a COinS span repeating the metadata title in other letter case merges into it;
// three anchors to reference exports yield two links, with the PDF kept apart as fileUrl; og:title
// wins over <title>; a page with only text gives Nothing.
TEST(RecognizeCitations, FindsMetadataThenLinksThenTitle) {
  const char *url = "http://journal.example.org/articles/42";
  const RecognizeCase cases[] = {
      {"highwire", "<meta name=citation_title content=Alpha><meta name=citation_author content='Doe, J'>"
                   "<meta name=citation_reference content='citation_title=Other'>",
       CaptureOutcome::Kind::Citations, 1, "Alpha"},
      {"dublin core only", "<meta name=DC.Title content=Beta><meta name=DCTERMS.issued content=2011-05-01>",
       CaptureOutcome::Kind::Citations, 1, "Beta"},
      {"coins spans", "<span class=\"Z3988\" title=\"ctx_ver=Z39.88-2004&amp;rft.atitle=Gamma+one&amp;rft.au=X\">"
                      "</span><span class='cite Z3988' title='rft.btitle=Delta&amp;rft.date=1999'></span>",
       CaptureOutcome::Kind::Citations, 2, "Gamma one"},
      {"metadata and a coins copy of it", "<meta name=citation_title content='Same Title'>"
                                          "<span class=Z3988 title='rft.atitle=Same+title'></span>",
       CaptureOutcome::Kind::Citations, 1, "Same Title"},
      {"links to reference files", "<title>T</title><a href=cite.ris>RIS</a><a href='/x.bib'>BibTeX</a>"
                                   "<a href='export?format=ris&amp;id=1'>again</a><a href=full.pdf>PDF</a>",
       CaptureOutcome::Kind::Links, 2, "http://journal.example.org/articles/cite.ris"},
      {"title only", "<html><head><title> Just a page </title></head></html>", CaptureOutcome::Kind::Citations, 1,
       "Just a page"},
      {"open graph before title", "<title>Site</title><meta property=og:title content='OG Title'>",
       CaptureOutcome::Kind::Citations, 1, "OG Title"},
      {"nothing", "<html><body>text</body></html>", CaptureOutcome::Kind::Nothing, 0, nullptr},
  };
  for (const auto &c : cases) {
    const CaptureOutcome out = recognizeCitations(c.html, url, "");
    EXPECT_EQ(out.kind, c.kind) << c.name;
    // filter and fileUrl are compared with fixed values, because only one row is of kind Links.
    if (c.kind == CaptureOutcome::Kind::Links) {
      ASSERT_EQ(out.links.size(), c.count) << c.name;
      EXPECT_EQ(out.links[0], c.firstText) << c.name;
      EXPECT_EQ(out.filter, "RIS") << c.name;
      EXPECT_EQ(out.fileUrl, "http://journal.example.org/articles/full.pdf") << c.name;
    } else {
      ASSERT_EQ(out.citations.size(), c.count) << c.name;
      // Rows that expect no citations carry a null firstText, which must not be compared.
      if (c.count) {
        EXPECT_EQ(out.citations[0].title, c.firstText) << c.name;
      }
    }
  }
}

// citation_, prism. and dc. tags fill one Reference: first and ending page join as "10-19", the
// "doi:" prefix is dropped, the year is taken from "2020/01/02", and url falls back to the page
// address passed as the second argument.
TEST(RecognizeCitations, MergesVocabulariesIntoOneCitation) {
  const CaptureOutcome out = recognizeCitations(
      "<meta name=citation_title content=T><meta name=prism.publicationName content=J>"
      "<meta name=prism.volume content=5><meta name=citation_firstpage content=10>"
      "<meta name=prism.endingPage content=19><meta name=dc.identifier content='doi:10.5/abc'>"
      "<meta name=citation_publication_date content=2020/01/02>",
      "http://x.example/p", "");
  ASSERT_EQ(out.citations.size(), 1u);
  const Reference &r = out.citations[0];
  EXPECT_EQ(r.journal, "J");
  EXPECT_EQ(r.volume, "5");
  EXPECT_EQ(r.pages, "10-19");
  EXPECT_EQ(r.doi, "10.5/abc");
  EXPECT_EQ(r.year, "2020");
  EXPECT_EQ(r.url, "http://x.example/p");
}

} // namespace
} // namespace refloom
