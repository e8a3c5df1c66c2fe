/*
 * Builds the HTML pages of the web application as strings. Each page function assembles a body and
 * hands it to layout, which adds the shared style, the navigation links back into the application
 * URL and the title. Text values from accounts, stored references and captures go through
 * htmlEscape before entering the markup, and an address becomes a link only when isWebAddress
 * accepts it. The form field names written here (title, authors, year and the rest, with an
 * optional suffix) are the names the handlers read back, so renaming one here breaks saving.
 * checkPage alone stands outside layout.
 */
#include "Pages.h"

#include "TextEncoding.h"

namespace refloom::pages {

namespace {

// Inlined into the head of every page that layout builds, so no separate stylesheet request is
// needed.
const char *kStyle =
    "body{font-family:sans-serif;margin:1.5em;max-width:60em;color:#222}"
    "label{display:block;margin-top:.6em;font-weight:bold}"
    "input[type=text],input[type=email],input[type=password],textarea{width:100%;box-sizing:border-box}"
    "fieldset{margin:1em 0}table{border-collapse:collapse}td,th{padding:.3em .6em;border-bottom:1px solid #ccc;"
    "text-align:left;vertical-align:top}.msg{background:#ffd;padding:.5em}nav a{margin-right:1em}";

// appUrl is escaped once and reused for all three navigation links. Each query ends in "&amp;",
// the escaped form of "&". The title is escaped and used twice: in the title element with " -
// Refloom" appended, and in the h1. body is inserted as given, so callers must escape their own
// text.
std::string layout(const std::string &appUrl, const std::string &title, const std::string &body) {
  const std::string a = htmlEscape(appUrl);
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
         " - Refloom</title><style>" + kStyle + "</style></head><body><nav><a href=\"" + a +
         "?func=library&amp;\">My Library</a><a href=\"" + a + "?func=help&amp;\">Help</a><a href=\"" + a +
         "?func=logout&amp;\">Sign out</a></nav><h1>" + htmlEscape(title) + "</h1>" + body + "</body></html>\n";
}

// An empty text gives an empty string, so pages without a message add no empty paragraph.
std::string message(const std::string &text) {
  return text.empty() ? std::string() : "<p class=\"msg\">" + htmlEscape(text) + "</p>";
}

// The name serves as both id and name, which ties the label to its input and fixes the key under
// which the posted value arrives.
std::string field(const std::string &label, const std::string &name, const std::string &value) {
  return "<label for=\"" + htmlEscape(name) + "\">" + htmlEscape(label) + "</label><input type=\"text\" id=\"" +
         htmlEscape(name) + "\" name=\"" + htmlEscape(name) + "\" value=\"" + htmlEscape(value) + "\">";
}

// The value is escaped inside the textarea, so stored text containing markup shows as text when
// the form is edited.
std::string area(const std::string &label, const std::string &name, const std::string &value) {
  return "<label for=\"" + htmlEscape(name) + "\">" + htmlEscape(label) + "</label><textarea id=\"" +
         htmlEscape(name) + "\" name=\"" + htmlEscape(name) + "\" rows=\"3\">" + htmlEscape(value) + "</textarea>";
}

// Only web addresses become links: a "javascript:" or "data:" address from an
// imported file or a captured page would run script in the library's pages,
// where the session cookie is readable.
bool isWebAddress(const std::string &url) {
  const std::string lower = toLowerAscii(url);
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

// escapedText must already be escaped by the caller; only the url is escaped here. When the
// address is not a web address, the address itself is dropped and just the text is shown.
std::string linkOrText(const std::string &url, const std::string &escapedText) {
  return isWebAddress(url) ? "<a href=\"" + htmlEscape(url) + "\">" + escapedText + "</a>" : escapedText;
}

// The newline goes only between items, so {"A","B"} gives "A\nB" and an empty list gives an empty
// string. This matches the one-author-per-line textarea.
std::string joinLines(const std::vector<std::string> &items) {
  std::string out;
  for (const auto &i : items) out += (out.empty() ? "" : "\n") + i;
  return out;
}

// The same field names, with a per-citation suffix, are read back by the
// save handler.
std::string citationFields(const std::string &suffix, const Reference &r) {
  // The suffix is empty for the new-citation form and "_" plus the stored id in the capture
  // editor, so id 7 yields fields such as title_7 and doi_7.
  return field("Title", "title" + suffix, r.title) + area("Authors (one per line)", "authors" + suffix,
                                                          joinLines(r.authors)) +
         field("Year", "year" + suffix, r.year) + field("Journal or book", "journal" + suffix, r.journal) +
         field("Volume", "volume" + suffix, r.volume) + field("Issue", "issue" + suffix, r.issue) +
         field("Pages", "pages" + suffix, r.pages) + field("DOI", "doi" + suffix, r.doi) +
         field("Address (URL)", "url" + suffix, r.url) + field("Publisher", "publisher" + suffix, r.publisher) +
         field("Type", "type" + suffix, r.type) + area("Abstract", "abstract" + suffix, r.abstractText);
}

} // namespace

// The e-mail address is posted under the name "username", and the form goes to func=slogin.
std::string signIn(const std::string &appUrl, const std::string &msg) {
  return layout(appUrl, "Sign in",
                message(msg) + "<form method=\"post\" action=\"" + htmlEscape(appUrl) +
                    "?func=slogin&amp;\"><label for=\"username\">E-mail address</label>"
                    "<input type=\"email\" id=\"username\" name=\"username\" maxlength=\"100\">"
                    "<label for=\"password\">Password</label><input type=\"password\" id=\"password\" "
                    "name=\"password\" maxlength=\"100\"><p><button type=\"submit\">Sign in</button></p></form>"
                    "<p><a href=\"" +
                    htmlEscape(appUrl) + "?func=showRegister&amp;\">Sign up</a> for an account.</p>");
}

// A failed sign-in re-renders the sign-in form with an error message instead of showing a separate
// page.
std::string signInResult(const std::string &appUrl, bool ok, const std::string &email) {
  if (ok)
    return layout(appUrl, "Signed in",
                  "<p>You are signed in as " + htmlEscape(email) + ".</p><p><a href=\"" + htmlEscape(appUrl) +
                      "?func=library&amp;\">Open My Library</a></p>");
  return signIn(appUrl, "Sign-in failed: the e-mail address or the password is not correct.");
}

std::string signUp(const std::string &appUrl, const std::string &msg) {
  return layout(appUrl, "Sign up",
                message(msg) + "<form method=\"post\" action=\"" + htmlEscape(appUrl) +
                    "?func=register&amp;\"><label for=\"email\">E-mail address</label>"
                    "<input type=\"email\" id=\"email\" name=\"email\" maxlength=\"100\" required>"
                    "<label for=\"password\">Password</label><input type=\"password\" id=\"password\" "
                    "name=\"password\" maxlength=\"100\" required><label for=\"password2\">Password again</label>"
                    "<input type=\"password\" id=\"password2\" name=\"password2\" maxlength=\"100\" required>"
                    "<p><button type=\"submit\">Create account</button></p></form>");
}

std::string signUpDone(const std::string &appUrl, const std::string &email) {
  return layout(appUrl, "Account created",
                "<p>The account " + htmlEscape(email) + " was created and you are signed in.</p><p><a href=\"" +
                    htmlEscape(appUrl) + "?func=library&amp;\">Open My Library</a></p>");
}

// Only title and url are prefilled from the captured page, and the type is set to "ELEC"; every
// other field starts empty. The charset travels back in a hidden field with the post.
std::string newCitation(const std::string &appUrl, const std::string &charset, const std::string &title,
                        const std::string &url) {
  Reference r;
  r.title = title;
  r.url = url;
  r.type = "ELEC";
  return layout(appUrl, "New citation",
                "<p>No citation was recognised on the page. Enter it here and save it to your library.</p>"
                "<form method=\"post\" action=\"" +
                    htmlEscape(appUrl) + "?func=addRef&amp;\"><input type=\"hidden\" name=\"charset\" value=\"" +
                    htmlEscape(charset) + "\">" + citationFields("", r) +
                    "<p><button type=\"submit\">Save to My Library</button></p></form>");
}

// The capture address is shown as a link only when it is a web address.
std::string captureEditor(const std::string &appUrl, const Capture &capture,
                          const std::vector<StoredReference> &refs, const std::string &msg) {
  std::string body = message(msg) + "<p>Captured from " + linkOrText(capture.url, htmlEscape(capture.url)) +
                     ". The citations are in your library; correct them here.</p>";
  // With no citations, the form is still emitted with its hidden captureID but without fields or a
  // Save button.
  if (refs.empty()) body += "<p>No citations are left in this capture.</p>";
  body += "<form method=\"post\" action=\"" + htmlEscape(appUrl) +
          "?func=saveCap&amp;\"><input type=\"hidden\" name=\"captureID\" value=\"" + htmlEscape(capture.id) + "\">";
  for (const StoredReference &s : refs) {
    const std::string suffix = "_" + std::to_string(s.id);
    // The hidden "ref" input repeats once per citation, so the post carries the list of ids. Each
    // id also selects its suffixed fields and its delete checkbox.
    body += "<fieldset><legend>Citation " + std::to_string(s.id) + "</legend><input type=\"hidden\" name=\"ref\" value=\"" +
            std::to_string(s.id) + "\">" + citationFields(suffix, s.ref) +
            "<label><input type=\"checkbox\" name=\"delete" + suffix + "\" value=\"1\"> Remove from My Library</label>"
            "</fieldset>";
  }
  if (!refs.empty()) body += "<p><button type=\"submit\">Save</button></p>";
  body += "</form>";
  return layout(appUrl, "Captured citations", body);
}

std::string library(const std::string &appUrl, const std::string &email, const std::vector<StoredReference> &refs,
                    const std::string &msg) {
  // The noun follows the count: 1 gives "reference", while 0 or 2 give "references".
  std::string body = message(msg) + "<p>" + htmlEscape(email) + ": " + std::to_string(refs.size()) +
                     (refs.size() == 1 ? " reference" : " references") + ".</p>";
  if (!refs.empty()) {
    body += "<table><tr><th>Title</th><th>Authors</th><th>Year</th><th>Source</th></tr>";
    for (const StoredReference &s : refs) {
      std::string authors;
      // Authors are joined with "; " here and escaped as a whole on the next lines, not one by
      // one.
      for (size_t i = 0; i < s.ref.authors.size(); ++i) authors += (i ? "; " : "") + s.ref.authors[i];
      // An empty title shows "(no title)". The title links to the reference's url only when that
      // url is a web address.
      const std::string title = linkOrText(s.ref.url, htmlEscape(s.ref.title.empty() ? "(no title)" : s.ref.title));
      body += "<tr><td>" + title + "</td><td>" + htmlEscape(authors) + "</td><td>" + htmlEscape(s.ref.year) +
              "</td><td>" + htmlEscape(s.ref.journal) + "</td></tr>";
    }
    body += "</table>";
  }
  return layout(appUrl, "My Library", body);
}

std::string help(const std::string &appUrl) {
  return layout(appUrl, "Help",
                "<h2>Sending references</h2><p>Open a file of references that a database offered for download "
                "(RIS, BibTeX, EndNote or MEDLINE) with Refloom Web Link: the references go straight into My "
                "Library.</p><h2>Capturing a page</h2><p>Press Capture on the toolbar while an article page is "
                "shown. The citations found on the page are added to My Library and shown for correction; when "
                "none is found you can enter the citation by hand.</p>");
}

// The description is escaped, so it may safely hold text taken from the request.
std::string notFound(const std::string &appUrl, const std::string &what) {
  return layout(appUrl, "Not found", "<p>" + htmlEscape(what) + "</p>");
}

// Built without layout or appUrl, so it has no navigation or style and its content is always the
// same.
std::string checkPage() {
  return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Refloom</title></head>"
         "<body><p>Refloom web library server.</p></body></html>\n";
}

} // namespace refloom::pages
