// What a capture looks for, in the order it trusts it: the page's own
// bibliographic metadata (Highwire, Dublin Core, PRISM), embedded COinS
// objects, links to downloadable reference files, and finally just the page's
// title so that at least a web-page citation comes back.
#include "Capture.h"

#include <cctype>
#include <cstring>
#include <map>

#include "TextEncoding.h"

namespace refloom {

// Linear search where the first attribute with the name wins; scanHtml lowercases names, so
// callers must ask in lower case.
const std::string *HtmlTag::attr(const std::string &n) const {
  for (const auto &a : attributes)
    if (a.first == n) return &a.second;
  return nullptr;
}

namespace {

// Only s is lowercased, so the prefix must already be in lower case.
bool startsWithNoCase(const std::string &s, size_t pos, const char *prefix) {
  const size_t n = std::strlen(prefix);
  if (pos + n > s.size()) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[pos + i])) != prefix[i]) return false;
  return true;
}

// Tries every position in turn; npos when the needle never occurs.
size_t findNoCase(const std::string &s, size_t from, const char *needle) {
  for (size_t i = from; i < s.size(); ++i)
    if (startsWithNoCase(s, i, needle)) return i;
  return std::string::npos;
}

// Characters allowed in a tag name, so "dc:title" or "og.x" style names stay whole.
bool isNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' || c == '.';
}

} // namespace

// Anything not recognised as an entity keeps its "&" and scanning goes on with the next character,
// so broken entities pass through as text; "&amp;" gives "&", "&#x41;" gives "A" and "&eacute;"
// gives the UTF-8 bytes of é.
std::string decodeHtmlEntities(const std::string &text) {
  static const std::map<std::string, char32_t> kNamed = {
      {"amp", '&'},      {"lt", '<'},       {"gt", '>'},       {"quot", '"'},     {"apos", '\''},
      {"nbsp", 0xA0},    {"ndash", 0x2013}, {"mdash", 0x2014}, {"hellip", 0x2026}, {"copy", 0xA9},
      {"reg", 0xAE},     {"laquo", 0xAB},   {"raquo", 0xBB},   {"lsquo", 0x2018}, {"rsquo", 0x2019},
      {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"bdquo", 0x201E}, {"auml", 0xE4},    {"ouml", 0xF6},
      {"uuml", 0xFC},    {"Auml", 0xC4},    {"Ouml", 0xD6},    {"Uuml", 0xDC},    {"szlig", 0xDF},
      {"eacute", 0xE9},  {"egrave", 0xE8},  {"ecirc", 0xEA},   {"aacute", 0xE1},  {"agrave", 0xE0},
      {"oacute", 0xF3},  {"iacute", 0xED},  {"uacute", 0xFA},  {"ccedil", 0xE7},  {"ntilde", 0xF1},
      {"Eacute", 0xC9},  {"shy", 0xAD},     {"middot", 0xB7},  {"times", 0xD7},   {"thinsp", 0x2009}};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out.push_back(text[i]);
      continue;
    }
    const size_t semi = text.find(';', i + 1);
    // A ";" more than 12 characters away limits the name to 11 characters, so a stray "&" does not
    // swallow a long stretch of text.
    if (semi == std::string::npos || semi - i > 12) {
      out.push_back('&');
      continue;
    }
    const std::string name = text.substr(i + 1, semi - i - 1);
    char32_t cp = 0;
    bool ok = false;
    if (name.size() > 1 && name[0] == '#') {
      const bool hex = name[1] == 'x' || name[1] == 'X';
      const std::string digits = name.substr(hex ? 2 : 1);
      // At most seven digits, and every one must be a digit of the right base before stoul runs; a
      // value of 0 counts as not an entity.
      if (!digits.empty() && digits.size() <= 7) {
        ok = true;
        for (char c : digits) {
          if (hex ? !std::isxdigit(static_cast<unsigned char>(c)) : !std::isdigit(static_cast<unsigned char>(c))) {
            ok = false;
            break;
          }
        }
        if (ok) cp = static_cast<char32_t>(std::stoul(digits, nullptr, hex ? 16 : 10));
        if (cp == 0) ok = false;
      }
    } else {
      const auto it = kNamed.find(name);
      if (it != kNamed.end()) {
        cp = it->second;
        ok = true;
      }
    }
    if (!ok) {
      out.push_back('&');
      continue;
    }
    appendUtf8(out, cp);
    // The loop's increment then steps past the ";".
    i = semi;
  }
  return out;
}

// Calls onTag once for each start tag. Comments, declarations, processing instructions and end
// tags are skipped, tag and attribute names are lowercased, and attribute values are
// entity-decoded. The content of script, style, title and textarea is skipped up to the matching
// closer, and a title's text is captured. An unterminated comment or declaration ends the scan.
void scanHtml(const std::string &s, const std::function<void(const HtmlTag &)> &onTag) {
  size_t i = 0;
  while ((i = s.find('<', i)) != std::string::npos) {
    if (s.compare(i, 4, "<!--") == 0) {
      const size_t end = s.find("-->", i + 4);
      if (end == std::string::npos) return;
      i = end + 3;
      continue;
    }
    if (i + 1 < s.size() && (s[i + 1] == '!' || s[i + 1] == '?' || s[i + 1] == '/')) {
      const size_t end = s.find('>', i + 1);
      if (end == std::string::npos) return;
      i = end + 1;
      continue;
    }
    size_t p = i + 1;
    // A "<" not followed by a letter, as in "a < b", is plain text; scanning resumes one character
    // later.
    if (p >= s.size() || !std::isalpha(static_cast<unsigned char>(s[p]))) {
      ++i;
      continue;
    }
    HtmlTag tag;
    while (p < s.size() && isNameChar(s[p])) tag.name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(s[p++]))));
    // Attributes until ">" (a ">" inside a quoted value does not end the tag).
    for (;;) {
      while (p < s.size() && (std::isspace(static_cast<unsigned char>(s[p])) || s[p] == '/')) ++p;
      if (p >= s.size() || s[p] == '>') break;
      std::string name;
      while (p < s.size() && !std::isspace(static_cast<unsigned char>(s[p])) && s[p] != '=' && s[p] != '>' &&
             s[p] != '/')
        name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(s[p++]))));
      // An empty name comes from a stray "=" or quote; that one character is skipped so the loop
      // always moves on.
      if (name.empty()) {
        ++p;
        continue;
      }
      while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
      std::string value;
      if (p < s.size() && s[p] == '=') {
        ++p;
        while (p < s.size() && std::isspace(static_cast<unsigned char>(s[p]))) ++p;
        if (p < s.size() && (s[p] == '"' || s[p] == '\'')) {
          const char q = s[p++];
          const size_t end = s.find(q, p);
          // An unterminated quote takes the rest of the document as its value and ends the tag
          // there.
          const size_t stop = end == std::string::npos ? s.size() : end;
          value = s.substr(p, stop - p);
          p = end == std::string::npos ? s.size() : end + 1;
        } else {
          while (p < s.size() && !std::isspace(static_cast<unsigned char>(s[p])) && s[p] != '>') value.push_back(s[p++]);
        }
      }
      // An attribute without "=" is kept with an empty value.
      tag.attributes.emplace_back(std::move(name), decodeHtmlEntities(value));
    }
    i = p < s.size() ? p + 1 : s.size();
    if (tag.name == "script" || tag.name == "style" || tag.name == "title" || tag.name == "textarea") {
      const std::string closer = "</" + tag.name;
      // The closer is lowercase because the tag name was lowercased, which is what findNoCase
      // needs.
      const size_t end = findNoCase(s, i, closer.c_str());
      const size_t stop = end == std::string::npos ? s.size() : end;
      if (tag.name == "title") tag.text = trim(decodeHtmlEntities(s.substr(i, stop - i)));
      // Scanning resumes at the closer, which the next pass then skips as an end tag.
      i = stop;
    }
    onTag(tag);
  }
}

std::string resolveUrl(const std::string &base, const std::string &ref) {
  const std::string r = trim(ref);
  // Already absolute: "scheme:" with a letter-led scheme.
  size_t colon = r.find(':');
  // The ref counts as absolute only when everything before the first ":" is a scheme starting with
  // a letter and using letters, digits, "+", "-" or "."; "c:x" counts, "/x:y" does not.
  if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(r[0]))) {
    bool scheme = true;
    for (size_t k = 0; k < colon; ++k)
      if (!std::isalnum(static_cast<unsigned char>(r[k])) && r[k] != '+' && r[k] != '-' && r[k] != '.') scheme = false;
    if (scheme) return r;
  }
  const size_t schemeEnd = base.find("://");
  // A base without "://" cannot be resolved against, so the ref is returned as it came (trimmed).
  if (schemeEnd == std::string::npos) return r;
  const size_t pathStart = base.find('/', schemeEnd + 3);
  const std::string origin = pathStart == std::string::npos ? base : base.substr(0, pathStart);
  std::string basePath = pathStart == std::string::npos ? "/" : base.substr(pathStart);
  basePath = basePath.substr(0, basePath.find('#'));
  // A "//host/x" ref keeps only the base's scheme: "http:" plus "//host/x".
  if (r.compare(0, 2, "//") == 0) return base.substr(0, schemeEnd + 1) + r;
  // An empty or fragment-only ref gives the base address without any fragment, the ref's own
  // fragment included.
  if (r.empty()) return origin + basePath;
  if (r[0] == '#') return origin + basePath;
  // A query-only ref replaces the base's query and keeps its path.
  if (r[0] == '?') return origin + basePath.substr(0, basePath.find('?')) + r;
  std::string path;
  std::string suffix;
  const size_t q = r.find_first_of("?#");
  const std::string rPath = r.substr(0, q);
  if (q != std::string::npos) suffix = r.substr(q);
  // rPath is never empty here, because empty refs and refs starting with "?" or "#" were handled
  // above.
  if (rPath[0] == '/') {
    path = rPath;
  } else {
    const std::string dir = basePath.substr(0, basePath.find('?'));
    path = dir.substr(0, dir.rfind('/') + 1) + rPath;
  }
  // Remove dot segments.
  std::vector<std::string> segs;
  // Start after the leading "/"; each ".." drops the previous segment but never climbs above the
  // root.
  size_t b = 1;
  for (;;) {
    const size_t e = path.find('/', b);
    const std::string seg = path.substr(b, e == std::string::npos ? std::string::npos : e - b);
    const bool last = e == std::string::npos;
    if (seg == "..") {
      if (!segs.empty()) segs.pop_back();
      // A final ".." or "." leaves an empty last segment, so "/a/b/.." becomes "/a/" with its
      // trailing slash.
      if (last) segs.emplace_back();
    } else if (seg == ".") {
      if (last) segs.emplace_back();
    } else {
      segs.push_back(seg);
    }
    if (last) break;
    b = e + 1;
  }
  std::string out = origin;
  for (const auto &seg : segs) out += "/" + seg;
  // Nothing left means the root path "/".
  if (segs.empty()) out += "/";
  return out + suffix;
}

namespace {

using MetaMap = std::multimap<std::string, std::string>;

// Keys are tried in the order given; the first non-empty trimmed value of the first key that has
// one wins.
std::string firstOf(const MetaMap &meta, std::initializer_list<const char *> keys) {
  for (const char *k : keys) {
    auto range = meta.equal_range(k);
    for (auto it = range.first; it != range.second; ++it) {
      const std::string v = trim(it->second);
      if (!v.empty()) return v;
    }
  }
  return {};
}

// Unlike firstOf, this gives all the values of the first key that has any, and never mixes values
// from two keys.
std::vector<std::string> allOf(const MetaMap &meta, std::initializer_list<const char *> keys) {
  for (const char *k : keys) {
    std::vector<std::string> out;
    auto range = meta.equal_range(k);
    for (auto it = range.first; it != range.second; ++it) {
      const std::string v = trim(it->second);
      if (!v.empty()) out.push_back(v);
    }
    if (!out.empty()) return out;
  }
  return {};
}

// Gives the first run of four digits not followed by a digit, so "2021-05-03" gives "2021";
// "12345" gives "2345", since the digit before is not checked.
std::string yearOf(const std::string &date) {
  for (size_t i = 0; i + 4 <= date.size(); ++i) {
    bool four = true;
    for (size_t k = 0; k < 4; ++k)
      if (!std::isdigit(static_cast<unsigned char>(date[i + k]))) four = false;
    if (four && (i + 4 == date.size() || !std::isdigit(static_cast<unsigned char>(date[i + 4]))))
      return date.substr(i, 4);
  }
  return {};
}

std::string doiOf(const std::string &identifier) {
  const std::string lower = toLowerAscii(identifier);
  size_t at = lower.find("10.");
  if (lower.rfind("doi:", 0) == 0 || lower.find("doi.org/") != std::string::npos || lower.rfind("10.", 0) == 0)
    return at == std::string::npos ? std::string() : trim(identifier.substr(at));
  return {};
}

// The page's own citation from the metadata vocabularies, each field taken
// from the most specific vocabulary that has it.
Reference citationFromMeta(const MetaMap &meta, const std::string &pageUrl) {
  Reference r;
  r.title = firstOf(meta, {"citation_title", "dc.title", "dcterms.title", "prism.title"});
  // Without a title the result is empty, and the caller drops it.
  if (r.title.empty()) return r;
  r.authors = allOf(meta, {"citation_author", "dc.creator", "dcterms.creator", "dc.contributor"});
  r.year = yearOf(firstOf(meta, {"citation_publication_date", "citation_date", "citation_online_date",
                                 "citation_year", "prism.publicationdate", "prism.coverdate", "dc.date",
                                 "dcterms.issued", "dcterms.date", "dcterms.created", "dc.date.issued"}));
  r.journal = firstOf(meta, {"citation_journal_title", "citation_conference_title", "citation_book_title",
                             "citation_inbook_title", "prism.publicationname", "citation_journal_abbrev"});
  r.volume = firstOf(meta, {"citation_volume", "prism.volume"});
  r.issue = firstOf(meta, {"citation_issue", "prism.number", "prism.issueidentifier"});
  const std::string first = firstOf(meta, {"citation_firstpage", "prism.startingpage"});
  const std::string last = firstOf(meta, {"citation_lastpage", "prism.endingpage"});
  // "100" and "110" give "100-110"; a single page number stands alone.
  r.pages = first.empty() ? last : (last.empty() ? first : first + "-" + last);
  r.doi = firstOf(meta, {"citation_doi", "prism.doi"});
  if (r.doi.empty()) {
    for (const char *k : {"dc.identifier", "dcterms.identifier", "prism.url"}) {
      auto range = meta.equal_range(k);
      for (auto it = range.first; it != range.second && r.doi.empty(); ++it) r.doi = doiOf(it->second);
    }
  }
  // A "doi:" prefix is stripped even from values taken from citation_doi.
  if (toLowerAscii(r.doi).rfind("doi:", 0) == 0) r.doi = trim(r.doi.substr(4));
  r.publisher = firstOf(meta, {"citation_publisher", "dc.publisher", "dcterms.publisher"});
  r.abstractText = firstOf(meta, {"citation_abstract", "dcterms.abstract", "dc.description", "dcterms.description"});
  r.url = firstOf(meta, {"citation_abstract_html_url", "citation_fulltext_html_url", "citation_public_url",
                         "prism.url", "og:url"});
  if (r.url.empty()) r.url = pageUrl;
  // The type checks come in order, so a book title turns even a conference entry into CHAP.
  r.type = r.journal.empty() ? "GEN" : "JOUR";
  if (!firstOf(meta, {"citation_conference_title"}).empty()) r.type = "CONF";
  if (!firstOf(meta, {"citation_book_title", "citation_inbook_title"}).empty()) r.type = "CHAP";
  return r;
}

// A COinS span's title holds an OpenURL ContextObject in key=value form.
Reference citationFromCoins(const std::string &kev) {
  // Pairs are split on "&" and both halves percent-decoded; a pair without "=" is dropped, and
  // repeated keys are all kept.
  std::multimap<std::string, std::string> kv;
  size_t b = 0;
  for (;;) {
    const size_t e = kev.find('&', b);
    const std::string pair = kev.substr(b, e == std::string::npos ? std::string::npos : e - b);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos)
      kv.emplace(percentDecode(pair.substr(0, eq), true), trim(percentDecode(pair.substr(eq + 1), true)));
    if (e == std::string::npos) break;
    b = e + 1;
  }
  auto get = [&kv](const char *k) {
    auto it = kv.find(k);
    return it == kv.end() ? std::string() : it->second;
  };
  Reference r;
  r.title = get("rft.atitle");
  if (r.title.empty()) r.title = get("rft.btitle");
  if (r.title.empty()) r.title = get("rft.title");
  const std::string jtitle = get("rft.jtitle");
  // The journal title becomes the title only when no other title exists; otherwise it is kept as
  // the journal.
  if (r.title.empty()) r.title = jtitle;
  else r.journal = jtitle;
  auto range = kv.equal_range("rft.au");
  for (auto it = range.first; it != range.second; ++it)
    if (!it->second.empty()) r.authors.push_back(it->second);
  if (r.authors.empty()) {
    const std::string last = get("rft.aulast"), first = get("rft.aufirst");
    // Falls back to "last, first" built from the split name fields when there is no whole author.
    if (!last.empty()) r.authors.push_back(first.empty() ? last : last + ", " + first);
  }
  r.year = yearOf(get("rft.date"));
  r.volume = get("rft.volume");
  r.issue = get("rft.issue");
  r.pages = get("rft.pages");
  if (r.pages.empty()) {
    const std::string sp = get("rft.spage"), ep = get("rft.epage");
    // Start and end pages join as "100-110"; with no end page only the start page is kept.
    r.pages = ep.empty() ? sp : sp + "-" + ep;
  }
  r.publisher = get("rft.pub");
  auto ids = kv.equal_range("rft_id");
  for (auto it = ids.first; it != ids.second; ++it) {
    // "info:doi/" is 9 characters; a later DOI id replaces an earlier one, while only the first
    // http id becomes the URL.
    if (it->second.rfind("info:doi/", 0) == 0) r.doi = it->second.substr(9);
    else if (it->second.rfind("http", 0) == 0 && r.url.empty()) r.url = it->second;
  }
  const std::string genre = toLowerAscii(get("rft.genre"));
  r.type = genre == "book" ? "BOOK" : genre == "bookitem" ? "CHAP" : r.journal.empty() ? "GEN" : "JOUR";
  return r;
}

// The type attribute is asked first, then the file extension, then format keys in the query, then
// "bibtex" or "ris" path segments; matching ignores case.
RefFormat linkFormat(const std::string &href, const std::string *typeAttr) {
  if (typeAttr) {
    const RefFormat f = formatFromHint(*typeAttr);
    if (f != RefFormat::Unknown) return f;
  }
  const std::string lower = toLowerAscii(href);
  const size_t q = lower.find_first_of("?#");
  const std::string path = lower.substr(0, q);
  const std::string query = q == std::string::npos ? std::string() : lower.substr(q);
  auto endsWith = [&path](const char *suffix) {
    const size_t n = std::strlen(suffix);
    return path.size() >= n && path.compare(path.size() - n, n, suffix) == 0;
  };
  if (endsWith(".ris")) return RefFormat::Ris;
  if (endsWith(".bib") || endsWith(".bibtex")) return RefFormat::BibTeX;
  if (endsWith(".enw")) return RefFormat::EndNote;
  if (endsWith(".nbib")) return RefFormat::Medline;
  // Export links of the common publisher platforms name the format in the
  // query ("?format=ris", "citationFormat=bibtex") or in a path segment.
  for (const char *key : {"format=", "type=", "citationformat=", "flavour=", "fmt="}) {
    const size_t at = query.find(key);
    if (at == std::string::npos) continue;
    // The value runs up to the next "&" or to the end of the query.
    const std::string v = query.substr(at + std::strlen(key), query.find('&', at) - at - std::strlen(key));
    if (v == "ris" || v == "refman" || v == "refworks") return RefFormat::Ris;
    if (v == "bibtex" || v == "bib") return RefFormat::BibTeX;
    if (v == "endnote" || v == "enw" || v == "refer") return RefFormat::EndNote;
    if (v == "medline" || v == "nbib") return RefFormat::Medline;
  }
  if (path.find("/bibtex/") != std::string::npos || endsWith("/bibtex")) return RefFormat::BibTeX;
  if (endsWith("/ris") || path.find("/ris/") != std::string::npos) return RefFormat::Ris;
  return RefFormat::Unknown;
}

// Lower-case ASCII letters and digits plus all non-ASCII bytes, so "On Things." and "on things"
// give the same key.
std::string lowerTitleKey(const std::string &t) {
  std::string out;
  for (char c : toLowerAscii(t))
    if (std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) out.push_back(c);
  return out;
}

} // namespace

// One scan collects meta tags, COinS spans, links to reference files, the page title and the first
// PDF link. The page's own citation and the COinS citations come first; only when there are none
// do file links decide, and only without those either does a web-page citation come back.
CaptureOutcome recognizeCitations(const std::string &html, const std::string &pageUrl,
                                  const std::string &pageTitle) {
  MetaMap meta;
  std::vector<Reference> coins;
  std::vector<std::pair<std::string, RefFormat>> links;
  std::string htmlTitle, pdfUrl;

  scanHtml(html, [&](const HtmlTag &tag) {
    if (tag.name == "meta") {
      const std::string *content = tag.attr("content");
      if (!content) return;
      for (const char *keyAttr : {"name", "property"}) {
        const std::string *key = tag.attr(keyAttr);
        // Both name and property count as keys, since Open Graph tags use property; keys are
        // trimmed and lowercased, and the content is trimmed later by firstOf.
        if (key && !key->empty()) meta.emplace(toLowerAscii(trim(*key)), *content);
      }
    } else if (tag.name == "title") {
      if (htmlTitle.empty()) htmlTitle = tag.text;
    } else if (tag.name == "span" || tag.name == "div" || tag.name == "abbr") {
      const std::string *cls = tag.attr("class");
      const std::string *kev = tag.attr("title");
      // Padding with spaces matches Z3988 only as a whole class token, and with its case as
      // written.
      if (cls && kev && (" " + *cls + " ").find(" Z3988 ") != std::string::npos) {
        Reference r = citationFromCoins(*kev);
        if (!r.title.empty()) coins.push_back(std::move(r));
      }
    } else if (tag.name == "a" || tag.name == "link") {
      const std::string *href = tag.attr("href");
      if (!href || href->empty()) return;
      const std::string lower = toLowerAscii(*href);
      if (lower.rfind("javascript:", 0) == 0 || lower.rfind("mailto:", 0) == 0) return;
      if (tag.name == "link") {
        const std::string *rel = tag.attr("rel");
        // A link tag counts only when its rel contains "alternate".
        if (!rel || toLowerAscii(*rel).find("alternate") == std::string::npos) return;
      }
      const RefFormat f = linkFormat(*href, tag.attr("type"));
      if (f != RefFormat::Unknown) links.emplace_back(resolveUrl(pageUrl, *href), f);
      else if (pdfUrl.empty() && tag.name == "a") {
        const std::string path = lower.substr(0, lower.find_first_of("?#"));
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".pdf") == 0) pdfUrl = resolveUrl(pageUrl, *href);
      }
    }
  });

  CaptureOutcome out;
  Reference own = citationFromMeta(meta, pageUrl);
  // The page's own citation goes in first, so a COinS entry with the same title key is dropped as
  // a duplicate.
  if (!own.title.empty()) out.citations.push_back(std::move(own));
  for (Reference &r : coins) {
    bool duplicate = false;
    for (const Reference &have : out.citations)
      if (lowerTitleKey(have.title) == lowerTitleKey(r.title)) duplicate = true;
    if (!duplicate) out.citations.push_back(std::move(r));
  }
  if (!out.citations.empty()) {
    out.kind = CaptureOutcome::Kind::Citations;
    return out;
  }

  if (!links.empty()) {
    // One filter per answer: take the format most links offer (RIS first on a tie).
    std::map<RefFormat, int> votes;
    for (const auto &l : links) votes[l.second]++;
    RefFormat best = RefFormat::Unknown;
    for (RefFormat f : {RefFormat::Ris, RefFormat::BibTeX, RefFormat::EndNote, RefFormat::Medline})
      if (votes[f] > (best == RefFormat::Unknown ? 0 : votes[best])) best = f;
    for (const auto &l : links) {
      if (l.second != best) continue;
      bool seen = false;
      // Identical URLs are kept once, in page order.
      for (const auto &have : out.links) seen = seen || have == l.first;
      if (!seen) out.links.push_back(l.first);
    }
    out.kind = CaptureOutcome::Kind::Links;
    out.filter = formatName(best);
    // Any PDF link found goes along with the file links.
    out.fileUrl = pdfUrl;
    return out;
  }

  // Titles are tried from og:title, then twitter:title, then the page's title tag, then the title
  // the caller passed; when all are empty the outcome has no citations and keeps the kind it was
  // constructed with.
  Reference page;
  page.title = firstOf(meta, {"og:title", "twitter:title"});
  if (page.title.empty()) page.title = htmlTitle;
  if (page.title.empty()) page.title = trim(pageTitle);
  if (!page.title.empty()) {
    page.type = "ELEC";
    page.url = firstOf(meta, {"og:url"});
    if (page.url.empty()) page.url = pageUrl;
    page.publisher = firstOf(meta, {"og:site_name"});
    page.abstractText = firstOf(meta, {"og:description", "description"});
    out.citations.push_back(std::move(page));
    out.kind = CaptureOutcome::Kind::Citations;
  }
  return out;
}

} // namespace refloom
