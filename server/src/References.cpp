// Record boundaries follow what each format's exporters actually write:
// RIS records end at "ER  -" (a second TY inside a record does not start a new
// one), EndNote records are blank-line separated blocks, MEDLINE records start
// at "PMID-", BibTeX entries are "@type{" or "@type(" blocks other than
// @comment, @string and @preamble.
#include "References.h"

#include <cctype>
#include <cstring>
#include <map>

#include "TextEncoding.h"

namespace refloom {

namespace {

bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Drops leading white space and stray byte-order marks, which some exporters
// leave at the start of a line.
std::string stripLineStart(const std::string &line) {
  // Loops because blanks and byte-order marks may alternate before the text. Lines that are all
  // blanks come back empty.
  size_t i = 0;
  for (;;) {
    if (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
      ++i;
    } else if (line.compare(i, 3, "\xEF\xBB\xBF") == 0) {
      i += 3;
    } else {
      break;
    }
  }
  return line.substr(i);
}

// Returns the first run of exactly four digits: "May 2019-2020" gives "2019", while "12345" gives
// nothing because the run is five digits long.
std::string firstYear(const std::string &text) {
  for (size_t i = 0; i + 4 <= text.size(); ++i) {
    if (isDigit(text[i]) && isDigit(text[i + 1]) && isDigit(text[i + 2]) && isDigit(text[i + 3]) &&
        (i == 0 || !isDigit(text[i - 1])) && (i + 4 == text.size() || !isDigit(text[i + 4])))
      return text.substr(i, 4);
  }
  return {};
}

// Makes the first occurrence of a tag win, so repeated tags in one record do not overwrite the
// earlier value.
void setIfEmpty(std::string &field, const std::string &value) {
  if (field.empty()) field = trim(value);
}

// Joins continuation text with one blank and ignores blank pieces, so "Line one" plus "  two "
// becomes "Line one two".
void appendText(std::string &field, const std::string &more) {
  const std::string t = trim(more);
  if (t.empty()) return;
  if (!field.empty()) field += ' ';
  field += t;
}

// ("12","15") gives "12-15". ("12-15","20") keeps "12-15" because the start is already a range.
// ("","15") gives "15".
std::string joinPages(const std::string &start, const std::string &end) {
  if (start.empty()) return end;
  if (end.empty() || start.find('-') != std::string::npos) return start;
  return start + "-" + end;
}

// ---------------------------------------------------------------- RIS

// "TY  - JOUR": two-character tag, one or two blanks, a dash, then a blank or
// the line's end (some exporters drop the blank after "ER  -").
bool risTag(const std::string &line, std::string &tag, std::string &value) {
  // The first character must be a capital and the second a capital or digit, so "T1" and "A1"
  // match. "PMID- 1" fails because its third character is not a blank.
  if (line.size() < 4 || !isUpper(line[0]) || !(isUpper(line[1]) || isDigit(line[1])))
    return false;
  size_t i = 2;
  size_t blanks = 0;
  // Accepts one to three blanks before the dash. "TY  - JOUR" has two blanks, the dash at index 4
  // and the value from index 6.
  while (i < line.size() && line[i] == ' ' && blanks < 3) {
    ++i;
    ++blanks;
  }
  if (blanks < 1 || i >= line.size() || line[i] != '-') return false;
  ++i;
  if (i < line.size() && line[i] != ' ') return false;
  tag = line.substr(0, 2);
  // A bare "ER  -" ends right after the dash, so the value is empty instead of reading past the
  // line.
  value = i < line.size() ? trim(line.substr(i + 1)) : std::string();
  return true;
}

// Collects one RIS record. Page start and end are kept apart until finish, and lastTag tells
// continueLast where untagged lines belong.
struct RisBuilder {
  Reference ref;
  bool open = false;
  bool hasContent = false;
  std::string startPage, endPage, lastTag;

  void add(const std::string &tag, const std::string &value) {
    open = true;
    hasContent = true;
    lastTag = tag;
    if (tag == "TY") setIfEmpty(ref.type, value);
    else if (tag == "TI" || tag == "T1" || tag == "CT") setIfEmpty(ref.title, value);
    else if (tag == "BT" && ref.title.empty()) ref.title = value;
    else if (tag == "AU" || tag == "A1") {
      if (!value.empty()) ref.authors.push_back(value);
    } else if (tag == "PY" || tag == "Y1" || tag == "DA") setIfEmpty(ref.year, firstYear(value));
    else if (tag == "T2" || tag == "JF" || tag == "JO" || tag == "JA" || tag == "J2")
      setIfEmpty(ref.journal, value);
    else if (tag == "VL") setIfEmpty(ref.volume, value);
    else if (tag == "IS") setIfEmpty(ref.issue, value);
    else if (tag == "SP") setIfEmpty(startPage, value);
    else if (tag == "EP") setIfEmpty(endPage, value);
    else if (tag == "DO") setIfEmpty(ref.doi, value);
    else if (tag == "UR") setIfEmpty(ref.url, value);
    else if (tag == "PB") setIfEmpty(ref.publisher, value);
    else if (tag == "AB" || tag == "N2") appendText(ref.abstractText, value);
  }
  // Only abstracts and titles take wrapped lines; untagged lines after any other tag are dropped.
  void continueLast(const std::string &line) {
    if (lastTag == "AB" || lastTag == "N2") appendText(ref.abstractText, line);
    else if (lastTag == "TI" || lastTag == "T1") appendText(ref.title, line);
  }
  Reference finish() {
    ref.pages = joinPages(startPage, endPage);
    // Moves the record out and resets every member, including lastTag and the page parts, so the
    // next record starts empty.
    Reference done = std::move(ref);
    *this = RisBuilder();
    return done;
  }
};

// ---------------------------------------------------------------- MEDLINE

// "PMID- 123", "AU  - Name": a tag of up to four capitals padded with blanks
// to four characters, then "- ".
bool medlineTag(const std::string &line, std::string &tag, std::string &value) {
  if (line.size() < 5 || !isUpper(line[0])) return false;
  size_t i = 0;
  while (i < line.size() && i < 4 && (isUpper(line[i]) || isDigit(line[i]))) ++i;
  if (i < 2) return false;
  tag = line.substr(0, i);
  while (i < line.size() && i < 4 && line[i] == ' ') ++i;
  if (i != 4 || line[i] != '-') return false;
  value = trim(line.substr(i + 1));
  return true;
}

} // namespace

std::vector<std::string> splitLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      lines.push_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<Reference> parseRis(const std::string &text) {
  std::vector<Reference> refs;
  RisBuilder current;
  for (const std::string &rawLine : splitLines(text)) {
    // Tags are matched on the cleaned line, but continuation text is taken from the raw line,
    // which appendText trims anyway.
    const std::string line = stripLineStart(rawLine);
    std::string tag, value;
    if (risTag(line, tag, value)) {
      if (tag == "ER") {
        if (current.hasContent) refs.push_back(current.finish());
        else current = RisBuilder();
        continue;
      }
      current.add(tag, value);
    } else if (current.open && !trim(rawLine).empty()) {
      current.continueLast(rawLine);
    }
  }
  // A last record cut off before its "ER" still counts when it began properly.
  if (current.hasContent && !current.ref.type.empty()) refs.push_back(current.finish());
  return refs;
}

std::vector<Reference> parseMedline(const std::string &text) {
  std::vector<Reference> refs;
  Reference *cur = nullptr;
  std::string lastTag;
  bool haveFullAuthors = false;
  for (const std::string &line : splitLines(text)) {
    std::string tag, value;
    if (medlineTag(line, tag, value)) {
      // Only PMID opens a record; tagged lines before the first PMID are skipped through the cur
      // check.
      if (tag == "PMID") {
        refs.emplace_back();
        // cur is taken again after each emplace_back, because growing the vector may move earlier
        // records.
        cur = &refs.back();
        haveFullAuthors = false;
      }
      lastTag = tag;
      if (!cur) continue;
      if (tag == "TI") setIfEmpty(cur->title, value);
      else if (tag == "FAU") {
        // The first FAU replaces the short AU names gathered so far. After that, AU lines are
        // ignored, so full names win whatever the order.
        if (!haveFullAuthors) cur->authors.clear();
        haveFullAuthors = true;
        cur->authors.push_back(value);
      } else if (tag == "AU") {
        if (!haveFullAuthors) cur->authors.push_back(value);
      } else if (tag == "DP") setIfEmpty(cur->year, firstYear(value));
      else if (tag == "JT") cur->journal = value;
      else if (tag == "TA") setIfEmpty(cur->journal, value);
      else if (tag == "VI") setIfEmpty(cur->volume, value);
      else if (tag == "IP") setIfEmpty(cur->issue, value);
      else if (tag == "PG") setIfEmpty(cur->pages, value);
      else if (tag == "PT") setIfEmpty(cur->type, value);
      else if (tag == "PB") setIfEmpty(cur->publisher, value);
      else if (tag == "AB") appendText(cur->abstractText, value);
      else if ((tag == "AID" || tag == "LID") && cur->doi.empty()) {
        // "10.1000/xyz [doi]" gives "10.1000/xyz". Identifiers of other kinds, such as "[pii]",
        // are skipped, and the first DOI found is kept.
        const size_t mark = value.find(" [doi]");
        if (mark != std::string::npos) cur->doi = trim(value.substr(0, mark));
      }
    } else if (cur && line.size() > 0 && line[0] == ' ') {
      if (lastTag == "TI") appendText(cur->title, line);
      else if (lastTag == "AB") appendText(cur->abstractText, line);
    }
  }
  return refs;
}

std::vector<Reference> parseEndNote(const std::string &text) {
  std::vector<Reference> refs;
  Reference cur;
  // A block becomes a record only if it has a %0 type or a %T title; blocks holding only authors
  // or dates are dropped at the next blank line.
  bool counts = false;
  std::string lastTag, startPage;
  // Runs at every blank line and once after the last line, so the final block needs no trailing
  // blank line.
  auto flush = [&]() {
    if (counts) refs.push_back(std::move(cur));
    cur = Reference();
    counts = false;
    lastTag.clear();
  };
  for (const std::string &rawLine : splitLines(text)) {
    const std::string line = stripLineStart(rawLine);
    if (trim(line).empty()) {
      flush();
      continue;
    }
    // A tag line is "%" and one non-blank character, then either the end of the line or a blank or
    // tab. "%Author" is not a tag line and is treated as continuation text.
    if (line.size() >= 2 && line[0] == '%' && !std::isspace(static_cast<unsigned char>(line[1])) &&
        (line.size() == 2 || line[2] == ' ' || line[2] == '\t')) {
      const char tag = line[1];
      const std::string value = line.size() > 3 ? trim(line.substr(3)) : std::string();
      lastTag = std::string(1, tag);
      switch (tag) {
      case '0': counts = true; setIfEmpty(cur.type, value); break;
      case 'T': counts = true; setIfEmpty(cur.title, value); break;
      case 'A': if (!value.empty()) cur.authors.push_back(value); break;
      case 'D': setIfEmpty(cur.year, firstYear(value)); break;
      // %J overwrites while %B only fills an empty journal, so a journal name beats a book title.
      case 'J': cur.journal = value; break;
      case 'B': setIfEmpty(cur.journal, value); break;
      case 'V': setIfEmpty(cur.volume, value); break;
      case 'N': setIfEmpty(cur.issue, value); break;
      case 'P': setIfEmpty(cur.pages, value); break;
      case 'R': setIfEmpty(cur.doi, value); break;
      case 'U': setIfEmpty(cur.url, value); break;
      case 'I': setIfEmpty(cur.publisher, value); break;
      case 'X': appendText(cur.abstractText, value); break;
      default: break;
      }
    } else if (lastTag == "X") {
      appendText(cur.abstractText, line);
    } else if (lastTag == "T") {
      appendText(cur.title, line);
    }
  }
  flush();
  return refs;
}

// ---------------------------------------------------------------- BibTeX

namespace {

// Reads BibTeX with one cursor over the whole text. read finds each "@type", and readString and
// readEntry consume that entry's body. @string macros are stored by lower-cased name and expanded
// by value within a byte budget. The reader keeps a reference to the text, so it must not outlive
// it.
class BibReader {
public:
  // The budget grows with the file: a 1000-byte file may gain at most 8 * 1000 + 65536 = 73536
  // bytes from macro expansion in total.
  explicit BibReader(const std::string &text) : s_(text), expansionBudget_(8 * text.size() + 65536) {}

  std::vector<Reference> read() {
    std::vector<Reference> refs;
    while (pos_ < s_.size()) {
      // Outside entries "%" starts a comment line, as in JabRef's header and
      // in commented-out entries ("%@BOOK{...").
      const size_t at = s_.find_first_of("@%", pos_);
      if (at == std::string::npos) break;
      // A '%' anywhere between entries skips the rest of its line, even when it is not at the
      // start of the line.
      if (s_[at] == '%') {
        const size_t eol = s_.find_first_of("\r\n", at);
        pos_ = eol == std::string::npos ? s_.size() : eol;
        continue;
      }
      pos_ = at + 1;
      skipSpace();
      const std::string type = toLowerAscii(ident());
      // An '@' with no type word after it, such as in an e-mail address, is skipped; the search
      // resumes just past it.
      if (type.empty()) continue;
      skipSpace();
      // An "@type" with no opening bracket after it is not an entry; scanning continues from the
      // current position.
      if (pos_ >= s_.size() || (s_[pos_] != '{' && s_[pos_] != '(')) continue;
      const char opener = s_[pos_];
      if (type == "comment" || type == "preamble") {
        // The cursor is still on the opener, so depth becomes 1 at once, and the closing partner
        // brings it back to 0.
        skipBalanced(opener);
        continue;
      }
      ++pos_;
      if (type == "string") {
        readString();
        continue;
      }
      // Every other type becomes a record, even one with no fields, since readEntry always returns
      // a Reference.
      refs.push_back(readEntry(type));
    }
    return refs;
  }

private:
  void skipSpace() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  std::string ident() {
    const size_t b = pos_;
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      // Besides letters, digits and punctuation common in keys, bytes of 0x80 and above are
      // accepted so UTF-8 keys and names stay whole.
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':' ||
          c == '.' || c == '+' || c == '/' || (static_cast<unsigned char>(c) >= 0x80))
        ++pos_;
      else
        break;
    }
    return s_.substr(b, pos_ - b);
  }
  // Only the chosen bracket kind is counted, so "(" inside a braced comment does not matter.
  // Unbalanced input runs to the end of the text.
  void skipBalanced(char opener) {
    const char closer = opener == '{' ? '}' : ')';
    int depth = 0;
    for (; pos_ < s_.size(); ++pos_) {
      if (s_[pos_] == opener) ++depth;
      else if (s_[pos_] == closer && --depth == 0) {
        ++pos_;
        return;
      }
    }
  }
  // {…} with nested braces; the outer braces are dropped.
  std::string braced() {
    std::string out;
    int depth = 0;
    for (; pos_ < s_.size(); ++pos_) {
      const char c = s_[pos_];
      if (c == '{') {
        // "{The {DNA} study}" gives "The {DNA} study". Inner braces are kept for cleanLatex to
        // drop later. An unclosed group returns everything to the end of the text.
        if (depth++ > 0) out.push_back(c);
      } else if (c == '}') {
        if (--depth == 0) {
          ++pos_;
          return out;
        }
        out.push_back(c);
      } else {
        out.push_back(c);
      }
    }
    return out;
  }
  std::string quoted() {
    std::string out;
    int depth = 0;
    // Starts past the opening quote. Quotes inside braces do not end the value: "a {"} b" is read
    // whole. Braces are copied through.
    for (++pos_; pos_ < s_.size(); ++pos_) {
      const char c = s_[pos_];
      if (c == '{') ++depth;
      if (c == '}') --depth;
      if (c == '"' && depth <= 0) {
        ++pos_;
        return out;
      }
      out.push_back(c);
    }
    return out;
  }
  // value := part ('#' part)*
  std::string value() {
    std::string out;
    for (;;) {
      skipSpace();
      if (pos_ >= s_.size()) break;
      const char c = s_[pos_];
      if (c == '{') out += braced();
      else if (c == '"') out += quoted();
      else {
        const std::string word = ident();
        if (word.empty()) break;
        const auto macro = macros_.find(toLowerAscii(word));
        if (macro == macros_.end()) {
          // Unknown bare words are kept literally, so numbers such as 2020 and undefined month
          // names like "jan" pass through unchanged.
          out += word;
        } else if (macro->second.size() <= expansionBudget_) {
          // "@string{b = a # a}" doubles per line: a few hundred bytes could
          // otherwise expand to gigabytes.
          expansionBudget_ -= macro->second.size();
          out += macro->second;
        }
      }
      skipSpace();
      if (pos_ < s_.size() && s_[pos_] == '#') {
        ++pos_;
        continue;
      }
      break;
    }
    return out;
  }
  void readString() {
    skipSpace();
    const std::string name = toLowerAscii(ident());
    skipSpace();
    if (pos_ < s_.size() && s_[pos_] == '=') {
      ++pos_;
      // A later @string with the same name replaces the earlier one. Entries read before the
      // redefinition keep the old text.
      macros_[name] = value();
    }
    skipSpace();
    // Consumes one closer, whichever bracket opened the @string.
    if (pos_ < s_.size() && (s_[pos_] == '}' || s_[pos_] == ')')) ++pos_;
  }
  Reference readEntry(const std::string &type) {
    Reference ref;
    ref.type = type;
    skipSpace();
    // The key is read only to move past it; records keep no citation key.
    ident();  // citation key, possibly empty
    skipSpace();
    std::string startPage;
    while (pos_ < s_.size()) {
      if (s_[pos_] == ',') {
        ++pos_;
        skipSpace();
        continue;
      }
      // Either closer ends the entry: exporters mix "{" with ")".
      if (s_[pos_] == '}' || s_[pos_] == ')') {
        ++pos_;
        break;
      }
      if (s_[pos_] == '@') break;  // unterminated entry: the next one starts here
      const std::string name = toLowerAscii(ident());
      skipSpace();
      // A name without "=" is skipped. If no name could be read, the cursor advances one character
      // by hand so the loop always makes progress.
      if (name.empty() || pos_ >= s_.size() || s_[pos_] != '=') {
        if (name.empty()) ++pos_;
        continue;
      }
      ++pos_;
      const std::string v = cleanLatex(value());
      // title, author, volume, pages, doi, url, publisher and abstract take the last occurrence.
      // year, date, journal-like fields and issue keep the first.
      if (name == "title") ref.title = v;
      else if (name == "author") ref.authors = splitAuthors(v);
      else if (name == "year") setIfEmpty(ref.year, firstYear(v));
      else if (name == "date") setIfEmpty(ref.year, firstYear(v));
      else if (name == "journal" || name == "journaltitle" || name == "booktitle") setIfEmpty(ref.journal, v);
      else if (name == "volume") ref.volume = v;
      else if (name == "number" || name == "issue") setIfEmpty(ref.issue, v);
      else if (name == "pages") ref.pages = v;
      else if (name == "doi") ref.doi = v;
      else if (name == "url") ref.url = v;
      else if (name == "publisher") ref.publisher = v;
      else if (name == "abstract") ref.abstractText = v;
      skipSpace();
    }
    return ref;
  }
  // Splits on " and " with blanks on both sides and case as written, so "Smith, J. and Doe, A."
  // gives two names, while "AND" or names like "Alexander" are not split.
  static std::vector<std::string> splitAuthors(const std::string &v) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
      const size_t sep = v.find(" and ", start);
      const std::string one = trim(v.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
      if (!one.empty()) out.push_back(one);
      if (sep == std::string::npos) break;
      start = sep + 5;
    }
    return out;
  }
  // Just enough LaTeX to make titles and names readable: the common accent
  // commands, and braces and line breaks dropped.
  static std::string cleanLatex(const std::string &v) {
    struct Accent { char cmd; char base; const char *utf8; };
    static const Accent kAccents[] = {
        {'"', 'a', "ä"}, {'"', 'o', "ö"}, {'"', 'u', "ü"}, {'"', 'A', "Ä"}, {'"', 'O', "Ö"},
        {'"', 'U', "Ü"}, {'"', 'e', "ë"}, {'"', 'i', "ï"}, {'\'', 'a', "á"}, {'\'', 'e', "é"},
        {'\'', 'i', "í"}, {'\'', 'o', "ó"}, {'\'', 'u', "ú"}, {'\'', 'E', "É"}, {'`', 'a', "à"},
        {'`', 'e', "è"}, {'`', 'o', "ò"}, {'^', 'a', "â"}, {'^', 'e', "ê"}, {'^', 'o', "ô"},
        {'~', 'n', "ñ"}, {'~', 'a', "ã"}, {'~', 'o', "õ"}, {'c', 'c', "ç"}};
    std::string out;
    // "{\'e}t\'{e}" becomes "été": the outer braces are dropped, each accent command takes its
    // base letter, and the brace right after the letter is consumed with it.
    for (size_t i = 0; i < v.size(); ++i) {
      const char c = v[i];
      if (c == '\\' && i + 1 < v.size()) {
        const char cmd = v[i + 1];
        size_t j = i + 2;
        // Allows the cedilla in the forms "\c c" and "\c{c}".
        if (cmd == 'c' && j < v.size() && v[j] == ' ') ++j;
        if (j < v.size() && v[j] == '{') ++j;
        bool done = false;
        if (j < v.size()) {
          for (const Accent &a : kAccents) {
            if (a.cmd == cmd && a.base == v[j]) {
              out += a.utf8;
              i = j;
              if (i + 1 < v.size() && v[i + 1] == '}') ++i;
              done = true;
              break;
            }
          }
        }
        if (done) continue;
        // Escaped specials such as "\&" become the bare character, and the escaped character is
        // consumed.
        if (cmd == '&' || cmd == '%' || cmd == '_' || cmd == '$' || cmd == '#') {
          out.push_back(cmd);
          ++i;
          continue;
        }
        // Any other command keeps its backslash, and the following characters are copied as
        // ordinary text in later rounds.
        out.push_back(c);
        continue;
      }
      if (c == '{' || c == '}') continue;
      // Line breaks and tabs become a single blank, and runs of blanks collapse to one, so values
      // wrapped across lines read as one line.
      if (c == '\n' || c == '\r' || c == '\t') {
        if (out.empty() || out.back() != ' ') out.push_back(' ');
        continue;
      }
      if (c == ' ' && !out.empty() && out.back() == ' ') continue;
      out.push_back(c);
    }
    return trim(out);
  }

  const std::string &s_;
  size_t pos_ = 0;
  std::map<std::string, std::string> macros_;
  // Bytes that macro expansions may still add, over the whole file.
  size_t expansionBudget_;
};

} // namespace

std::vector<Reference> parseBibTeX(const std::string &text) { return BibReader(text).read(); }

RefFormat formatFromHint(const std::string &rawHint) {
  std::string h = toLowerAscii(trim(rawHint));
  while (!h.empty() && h[0] == '.') h.erase(0, 1);
  if (h.empty()) return RefFormat::Unknown;
  // Checks run in order RIS, BibTeX, EndNote, MEDLINE. A MIME type that names both "endnote" and
  // "refer" reaches the EndNote branch.
  if (h == "ris" || h.find("research-info-systems") != std::string::npos || h == "refworks")
    return RefFormat::Ris;
  if (h == "bib" || h == "bibtex" || h.find("x-bibtex") != std::string::npos || h == "biblatex")
    return RefFormat::BibTeX;
  if (h == "enw" || h == "ref" || h == "endnote" || h == "refer" || h.find("endnote") != std::string::npos ||
      h.find("x-refer") != std::string::npos)
    return RefFormat::EndNote;
  if (h == "nbib" || h == "medline" || h == "pubmed" || h.find("medline") != std::string::npos)
    return RefFormat::Medline;
  return RefFormat::Unknown;
}

// Unknown and any other value give an empty string, not a null pointer.
const char *formatName(RefFormat format) {
  switch (format) {
  case RefFormat::Ris: return "RIS";
  case RefFormat::BibTeX: return "BibTeX";
  case RefFormat::EndNote: return "EndNote";
  case RefFormat::Medline: return "MEDLINE";
  default: return "";
  }
}

namespace {
std::vector<Reference> parseAs(RefFormat f, const std::string &text) {
  switch (f) {
  case RefFormat::Ris: return parseRis(text);
  case RefFormat::BibTeX: return parseBibTeX(text);
  case RefFormat::EndNote: return parseEndNote(text);
  case RefFormat::Medline: return parseMedline(text);
  default: return {};
  }
}
} // namespace

// The hinted format wins only if it yields at least one record. Otherwise the other readers are
// tried in a fixed order and the first non-empty result is returned. If none finds anything, the
// result has the hint as its format and no references.
ImportResult parseReferences(const std::string &text, RefFormat hint) {
  ImportResult result;
  if (hint != RefFormat::Unknown) {
    result.references = parseAs(hint, text);
    if (!result.references.empty()) {
      result.format = hint;
      return result;
    }
  }
  // MEDLINE lines look like RIS lines, so the stricter MEDLINE marker goes first;
  // BibTeX last, since "@" turns up in plain text too.
  for (RefFormat f : {RefFormat::Medline, RefFormat::Ris, RefFormat::EndNote, RefFormat::BibTeX}) {
    // The hint was already tried above, so it is not parsed twice. With an Unknown hint, all four
    // readers are tried.
    if (f == hint) continue;
    auto refs = parseAs(f, text);
    if (!refs.empty()) {
      result.format = f;
      result.references = std::move(refs);
      return result;
    }
  }
  result.format = hint;
  return result;
}

} // namespace refloom
