// Citation recognition for captured pages. Pages arrive as whatever HTML the
// browser held, so a small tolerant tag scanner reads them instead of an XML
// parser: unclosed tags, unquoted attributes and stray "<" are all normal.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "References.h"

namespace refloom {

struct HtmlTag {
  std::string name;  // lower case
  std::vector<std::pair<std::string, std::string>> attributes;  // names lower case, values decoded
  std::string text;  // element text, only for <title>
  const std::string *attr(const std::string &name) const;
};

// Calls `onTag` for every start tag. Comments, <script> and <style> content
// are skipped; the text of <title> is collected.
void scanHtml(const std::string &html, const std::function<void(const HtmlTag &)> &onTag);

// Decodes character references and the usual named entities.
std::string decodeHtmlEntities(const std::string &text);

// Resolves a link against the page address (RFC 3986 reference resolution,
// enough of it for the links that pages carry).
std::string resolveUrl(const std::string &base, const std::string &ref);

struct CaptureOutcome {
  enum class Kind { Citations, Links, Nothing };
  Kind kind = Kind::Nothing;
  std::vector<Reference> citations;
  std::vector<std::string> links;  // absolute addresses of reference files
  std::string filter;              // import filter for the links
  std::string fileUrl;             // a full-text file the page links to, if any
};

// Highwire citation_*, Dublin Core, PRISM and COinS first; then links to
// reference files; Open Graph and the page title last.
CaptureOutcome recognizeCitations(const std::string &html, const std::string &pageUrl,
                                  const std::string &pageTitle);

} // namespace refloom
