// Readers for the reference file formats that literature databases offer for
// download (RIS, BibTeX, EndNote tagged / refer, MEDLINE). The uploads come
// from many exporters with their own quirks, so the readers are tolerant: they
// count a record wherever the format's own record boundary says so and keep
// whatever fields they can map.
#pragma once

#include <string>
#include <vector>

namespace refloom {

enum class RefFormat { Unknown, Ris, BibTeX, EndNote, Medline };

struct Reference {
  std::string type;  // the exporter's own type word (JOUR, article, Journal Article, ...)
  std::string title;
  std::vector<std::string> authors;
  std::string year;
  std::string journal;  // or book / container title
  std::string volume;
  std::string issue;
  std::string pages;
  std::string doi;
  std::string url;
  std::string publisher;
  std::string abstractText;
};

struct ImportResult {
  RefFormat format = RefFormat::Unknown;
  std::vector<Reference> references;
};

// Maps a file type ("ris", "bib", ".nbib"), a MIME type or an import filter
// name ("RIS", "BibTeX", "EndNote", "MEDLINE") to a format; Unknown otherwise.
RefFormat formatFromHint(const std::string &hint);

const char *formatName(RefFormat format);

// Parses UTF-8 text. The hinted format is tried first; when it finds no
// record, the content decides among the others.
ImportResult parseReferences(const std::string &utf8Text, RefFormat hint);

// Single-format readers, exposed for tests.
std::vector<Reference> parseRis(const std::string &utf8Text);
std::vector<Reference> parseBibTeX(const std::string &utf8Text);
std::vector<Reference> parseEndNote(const std::string &utf8Text);
std::vector<Reference> parseMedline(const std::string &utf8Text);

// Splits at CR LF, LF and lone CR (some exporters mix all three).
std::vector<std::string> splitLines(const std::string &text);

} // namespace refloom
