// The server as the clients meet it over HTTP: both envelope forms, sign-in,
// session expiry, command cookies, the admin API, the pages and bad input.
#include <gtest/gtest.h>

#include "Password.h"
#include "Soap.h"
#include "TestSupport.h"
#include "TextEncoding.h"

namespace refloom {
namespace {

using test::ServerFixture;

// Fault code expected from every operation that needs a session when no valid one is sent.
const char *kInvalidSession = "soap:Server.Authorization.InvalidSession";

// Each operation is sent in the export helper's envelope, the plug-in's, or both, and the answer
// is read the way the plug-in reads its values.
TEST(Server, AnswersBothClientFormsWithTheResultsTheyRead) {
  ServerFixture f;
  const std::string cookie = f.signIn();
  ASSERT_FALSE(cookie.empty());
  // Every URL answer is built from this application address.
  const std::string app = f.address() + "app";

  struct Case {
    const char *name;
    bool plugIn;
    std::string op;
    std::string body;
    std::vector<std::string> values;  // as the plug-in reads them
  };
  // Two RIS records, sent once through DirectImport and once through RisImport.
  const std::string ris = "TY  - JOUR\nTI  - Uploaded\nER  - \nTY  - JOUR\nTI  - Second\nER  - \n";
  // HelpUrl with an unexpected array parameter is still answered. IsSessionUserActive gives 1 only
  // for the signed-in account's own name. DirectImport answers the record count, and
  // CaptureCitations answers "0" when nothing is found, or else the link list, one URL per line,
  // followed by the filter name.
  const Case cases[] = {
      {"helper ApplicationUrl", false, "ApplicationUrl", test::exportHelperEnvelope("ApplicationUrl", {}), {app}},
      {"plug-in ApplicationUrl", true, "ApplicationUrl", test::plugInEnvelope("ApplicationUrl", {}), {app}},
      {"plug-in HelpUrl", true, "HelpUrl", test::plugInEnvelope("HelpUrl", {}), {app + "?func=help&"}},
      {"helper HelpUrl with array", false, "HelpUrl",
       test::exportHelperEnvelope("HelpUrl", {{"parameters", "<string>a</string>"}}), {app + "?func=help&"}},
      {"helper IsSessionUserActive", false, "IsSessionUserActive",
       test::exportHelperEnvelope("IsSessionUserActive", {{"version", "4.0"}, {"username", "reader@example.org"}}),
       {"1"}},
      {"helper IsSessionUserActive for another user", false, "IsSessionUserActive",
       test::exportHelperEnvelope("IsSessionUserActive", {{"version", "4.0"}, {"username", "other@example.org"}}),
       {"0"}},
      {"helper GetOutputStyles", false, "GetOutputStyles",
       test::exportHelperEnvelope("GetOutputStyles", {{"version", "4.0"}}), {}},
      {"helper ExportTravelingLibrary", false, "ExportTravelingLibrary",
       test::exportHelperEnvelope("ExportTravelingLibrary", {{"version", "4.0"}, {"xml", "&lt;x/&gt;"}}), {"0"}},
      {"helper DirectImport", false, "DirectImport",
       test::exportHelperEnvelope("DirectImport", {{"version", "4.0"}, {"mimeType", "ris"},
                                                   {"data", test::exportHelperText(ris)},
                                                   {"length", std::to_string(ris.size())}}),
       {"2"}},
      {"plug-in RisImport", true, "RisImport", test::plugInEnvelope("RisImport", {ris, "RIS", "http://p/", ""}), {"1", "2"}},
      {"plug-in CaptureCitations without citations", true, "CaptureCitations",
       test::plugInEnvelope("CaptureCitations", {"http://p/", "<p>plain</p>", "", ""}), {"0"}},
      {"plug-in CaptureCitations with links", true, "CaptureCitations",
       test::plugInEnvelope("CaptureCitations", {"http://p/a/", "<a href='c.ris'>x</a><a href='/d.ris'>y</a>", "", ""}),
       {"http://p/a/c.ris\nhttp://p/d.ris\n", "RIS"}},
  };
  for (const auto &c : cases) {
    auto res = c.plugIn ? f.plugInCall(c.op, c.body, cookie) : f.exportHelperCall(c.op, c.body, cookie);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, 200) << c.name << ": " << res->body;
    auto values = test::plugInValues(res->body);
    // RisImport answers three values; the last is a capture identifier that differs on each call,
    // so it is dropped before the comparison.
    if (c.op == "RisImport") {
      ASSERT_EQ(values.size(), 3u) << c.name;
      values.pop_back();  // the capture identifier
    }
    EXPECT_EQ(values, c.values) << c.name << ": " << res->body;
    // Every answer has an element ending in "Response>", whichever envelope form was used.
    EXPECT_NE(res->body.find("Response>"), std::string::npos) << c.name;
  }
  // Two records from DirectImport plus two from RisImport; neither capture call stored any.
  EXPECT_EQ(f.libraryCount(), 4);
}

// The export helper turns every byte of a file into a Latin-1 character, so the service must undo
// that step and then decode the file itself.
TEST(Server, DirectImportRestoresTheBytesTheExportHelperRead) {
  ServerFixture f;
  const std::string cookie = f.signIn();
  // A UTF-8 file arrives encoded twice; a Windows-1252 one once.
  const std::pair<std::string, std::string> files[] = {
      {"TY  - JOUR\nTI  - M\xC3\xBCller \xE2\x80\x9C" "q\xE2\x80\x9D\nER  - \n", "M\xC3\xBCller \xE2\x80\x9Cq\xE2\x80\x9D"},
      {"TY  - JOUR\r\nTI  - M\xFCller \x93q\x94\r\nER  - \r\n", "M\xC3\xBCller \xE2\x80\x9Cq\xE2\x80\x9D"},
  };
  // The first file is UTF-8 with LF lines, the second Windows-1252 with CRLF lines; both must be
  // stored with the same UTF-8 title.
  for (const auto &file : files) {
    auto res = f.exportHelperCall(
        "DirectImport",
        test::exportHelperEnvelope("DirectImport", {{"version", "4.0"}, {"mimeType", "ris"},
                                                    {"data", test::exportHelperText(file.first)},
                                                    {"length", std::to_string(file.first.size())}}),
        cookie);
    ASSERT_TRUE(res);
    EXPECT_EQ(test::resultText(res->body, "DirectImportResult"), "1");
  }
  // The assertions below take the references in import order.
  const auto refs = f.server().store().references(*f.server().store().userId("reader@example.org"));
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0].ref.title, files[0].second);
  EXPECT_EQ(refs[1].ref.title, files[1].second);
}

// A page whose only metadata is a citation_title containing markup characters is captured, shown
// on the editing page, refused to another account, and then edited through saveCap.
TEST(Server, CaptureKeepsCitationsAndTheEditingPageShowsThem) {
  ServerFixture f;
  const std::string cookie = f.signIn();
  auto res = f.plugInCall("CaptureCitations",
                          test::plugInEnvelope("CaptureCitations",
                                               {"http://j.example/a", "<meta name=citation_title content='Fish &amp; <Chips>'>",
                                                "Page", ""}),
                          cookie);
  ASSERT_TRUE(res);
  // The first two values are "1", and the third is the capture identifier used by the pages below.
  const auto values = test::plugInValues(res->body);
  ASSERT_EQ(values.size(), 3u) << res->body;
  EXPECT_EQ(values[0], "1");
  EXPECT_EQ(values[1], "1");
  EXPECT_EQ(f.libraryCount(), 1);

  httplib::Headers h{{"Cookie", cookie}};
  auto page = f.client().Get(("/app?func=editCap&PQToolbar=off&charset=utf-8&captureID=" + values[2]).c_str(), h);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // The title is stored entity-decoded as "Fish & <Chips>" and must be escaped again on the page.
  EXPECT_NE(page->body.find("Fish &amp; &lt;Chips&gt;"), std::string::npos);
  // The raw tag must be absent from the whole page, not only from the title field.
  EXPECT_EQ(page->body.find("<Chips>"), std::string::npos);

  // Another account cannot open it.
  const std::string other = f.signIn("other@example.org", "pw");
  auto foreign = f.client().Get(("/app?func=editCap&captureID=" + values[2]).c_str(), httplib::Headers{{"Cookie", other}});
  ASSERT_TRUE(foreign);
  // The refusal is a 404 rather than the page.
  EXPECT_EQ(foreign->status, 404);

  // Saving edits one citation and removes none.
  const auto id = std::to_string(f.server().store().references(*f.server().store().userId("reader@example.org"))[0].id);
  // "A%0D%0AB" is a CRLF-separated author list and must become two authors.
  auto saved = f.client().Post("/app?func=saveCap&", h,
                               "captureID=" + values[2] + "&ref=" + id + "&title_" + id + "=Edited&authors_" + id +
                                   "=A%0D%0AB",
                               "application/x-www-form-urlencoded");
  ASSERT_TRUE(saved);
  const auto refs = f.server().store().references(*f.server().store().userId("reader@example.org"));
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(refs[0].ref.title, "Edited");
  EXPECT_EQ(refs[0].ref.authors, (std::vector<std::string>{"A", "B"}));

  // Forms of any size up to the body limit are read, in both encodings.
  struct FormCase {
    const char *name;
    size_t abstractSize;
    bool multipart;
  };
  const FormCase forms[] = {
      {"small url-encoded", 100, false},
      {"url-encoded over 8 KiB", 20000, false},
      {"multipart over 8 KiB", 20000, true},
  };
  for (const auto &c : forms) {
    const std::string abstractText(c.abstractSize, 'a');
    // The multipart form puts ref in the query string and captureID in the body, while the
    // url-encoded form sends every field in the body.
    const httplib::Result post =
        c.multipart
            ? f.client().Post("/app?func=saveCap&ref=" + id + "&", h,
                             httplib::MultipartFormDataItems{{"captureID", values[2], "", ""},
                                                             {"title_" + id, c.name, "", ""},
                                                             {"abstract_" + id, abstractText, "", ""}})
            : f.client().Post("/app?func=saveCap&", h,
                              "captureID=" + values[2] + "&ref=" + id + "&title_" + id + "=" +
                                  percentEncode(c.name) + "&abstract_" + id + "=" + abstractText,
                              "application/x-www-form-urlencoded");
    ASSERT_TRUE(post) << c.name;
    EXPECT_EQ(post->status, 200) << c.name;
    const auto now = f.server().store().references(*f.server().store().userId("reader@example.org"));
    ASSERT_EQ(now.size(), 1u) << c.name;
    EXPECT_EQ(now[0].ref.title, c.name);
    // Compared with == so that a failure prints the stored size instead of 20000 characters.
    EXPECT_TRUE(now[0].ref.abstractText == abstractText) << c.name << ": " << now[0].ref.abstractText.size() << " bytes";
  }
}

// The title parameter is percent-encoded markup and quotes; the url parameter carries a raw
// "&b=2", which the page is expected to keep as part of the url, escaped.
TEST(Server, ManualEntryPageIsPrefilledAndEscaped) {
  ServerFixture f;
  const std::string cookie = f.signIn();
  auto page = f.client().Get("/app?func=editCap&PQToolbar=off&charset=utf-8&title=A%20%3Cb%3E%22x%22&url=http://s.example/p?a=1&b=2",
                             httplib::Headers{{"Cookie", cookie}});
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  // Quotes inside the value attribute become &quot;, so the value cannot close the attribute
  // early.
  EXPECT_NE(page->body.find("value=\"A &lt;b&gt;&quot;x&quot;\""), std::string::npos) << page->body;
  EXPECT_NE(page->body.find("value=\"http://s.example/p?a=1&amp;b=2\""), std::string::npos);
}

// Only http and https addresses, in any letter case, become href links on either page; javascript
// (also with a leading space or mixed case), data and vbscript addresses must not appear as an
// href.
TEST(Server, PagesLinkOnlyWebAddressesFromFilesAndCapturedPages) {
  ServerFixture f;
  const std::string cookie = f.signIn();
  Store &store = f.server().store();
  const int64_t user = *store.userId("reader@example.org");
  struct Case {
    const char *url;
    bool linked;
  };
  const Case cases[] = {
      {"http://j.example/a?x=1&y=2", true},
      {"HTTPS://j.example/b", true},
      {"javascript:alert(document.cookie)", false},
      {"JavaScript:alert(1)", false},
      {" javascript:alert(1)", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"vbscript:msgbox(1)", false},
  };
  for (const auto &c : cases) {
    Reference r;
    r.title = "Linked?";
    r.url = c.url;
    // Each row stores a capture holding one reference with this url; the returned id opens its
    // editing page.
    const std::string id = store.createCapture(user, c.url, "t", {r});
    // The href is searched for in escaped form, because the page escapes attribute values, e.g.
    // "&" as "&amp;".
    const std::string href = "href=\"" + htmlEscape(c.url) + "\"";
    for (const std::string &path : {std::string("/app?func=library&"), "/app?func=editCap&PQToolbar=off&charset=utf-8&captureID=" + id}) {
      auto page = f.client().Get(path.c_str(), httplib::Headers{{"Cookie", cookie}});
      ASSERT_TRUE(page) << c.url;
      ASSERT_EQ(page->status, 200) << c.url;
      EXPECT_EQ(page->body.find(href) != std::string::npos, c.linked) << c.url << " on " << path;
    }
    // The reference is deleted so that the library page shows only the current row's url.
    store.deleteReference(user, store.references(user, id).at(0).id);
  }
}

// An account whose name and password hold non-ASCII letters, a space and "@" must sign in with
// either encoder's form of them.
TEST(Server, SignInAcceptsBothEncodersAndSetsSessionCookies) {
  ServerFixture f;
  f.server().store().setUser("j\xC3\xBCrgen.x@example.org", hashPassword("p\xC3\xA9 @1"));
  struct Case {
    const char *name;
    bool post;
    std::string query;
    bool ok;
  };
  // Export helper: every non-alphanumeric byte is percent-encoded, dots included, and the request
  // is a POST. Plug-in: UTF-8 letters and dots are sent raw, only "@" and space are encoded, and
  // the request is a GET.
  const Case cases[] = {
      {"export helper", true, "username=j%C3%BCrgen%2Ex%40example%2Eorg&password=p%C3%A9%20%401&", true},
      {"plug-in", false, "username=j\xC3\xBCrgen.x%40example.org&password=p\xC3\xA9%20%401&", true},
      {"wrong password", false, "username=j%C3%BCrgen%2Ex%40example%2Eorg&password=nope&", false},
      {"unknown user", true, "username=nobody%40example%2Eorg&password=x&", false},
  };
  for (const auto &c : cases) {
    const std::string path = "/app?func=slogin&" + c.query;
    auto res = c.post ? f.client().Post(path.c_str(), "", "text/plain") : f.client().Get(path.c_str());
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, 200) << c.name;
    // A successful sign-in sets both SID and PQSC; a failed one sets neither.
    EXPECT_EQ(!test::setCookieValue(res, "SID").empty(), c.ok) << c.name;
    EXPECT_EQ(!test::setCookieValue(res, "PQSC").empty(), c.ok) << c.name;
    // Client_url carries the application address, and is empty on failure.
    EXPECT_EQ(test::setCookieValue(res, "Client_url"), c.ok ? f.address() + "app" : "") << c.name;
    if (!c.ok) {
      EXPECT_NE(res->body.find("Sign-in failed"), std::string::npos) << c.name;
    }
  }
}

// With 100 given to the fixture, two uses 90 seconds apart keep the session alive past 180
// seconds, so expiry counts from the last use rather than from sign-in; a 101-second gap then ends
// it.
TEST(Server, SessionsExpireAfterTheirIdleTime) {
  ServerFixture f(100);
  const std::string cookie = f.signIn();
  const std::string active =
      test::exportHelperEnvelope("IsSessionUserActive", {{"version", "4.0"}, {"username", "reader@example.org"}});
  const std::string import = test::exportHelperEnvelope(
      "DirectImport", {{"version", "4.0"}, {"mimeType", "ris"}, {"data", "TY  - JOUR&#xA;ER  - &#xA;"}, {"length", "1"}});

  f.advanceClock(90);  // used within its time: the session lives on
  EXPECT_EQ(test::resultText(f.exportHelperCall("IsSessionUserActive", active, cookie)->body, "IsActive"), "1");
  f.advanceClock(90);
  EXPECT_EQ(test::resultText(f.exportHelperCall("IsSessionUserActive", active, cookie)->body, "IsActive"), "1");
  f.advanceClock(101);
  auto res = f.exportHelperCall("IsSessionUserActive", active, cookie);
  // An expired session is not a fault for IsSessionUserActive: it answers 200 with 0, while
  // DirectImport faults and stores nothing.
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(test::resultText(res->body, "IsActive"), "0");
  res = f.exportHelperCall("DirectImport", import, cookie);
  EXPECT_EQ(test::faultCode(res->body), kInvalidSession);
  EXPECT_EQ(f.libraryCount(), 0);
}

// The admin endpoint ends the account's sessions; afterwards the same cookie is treated like no
// cookie or a forged SID.
TEST(Server, OperationsThatNeedASessionFaultWithoutOne) {
  ServerFixture f;
  const std::string cookie = f.signIn();
  ASSERT_EQ(f.client().Post("/admin/sessions/expire", "email=reader%40example.org",
                            "application/x-www-form-urlencoded")->status, 200);
  const std::pair<std::string, std::string> cases[] = {
      {"DirectImport", test::exportHelperEnvelope("DirectImport", {{"version", "4.0"}, {"mimeType", "ris"},
                                                                   {"data", ""}, {"length", "0"}})},
      {"CaptureCitations", test::plugInEnvelope("CaptureCitations", {"u", "h", "t", ""})},
      {"RisImport", test::plugInEnvelope("RisImport", {"d", "RIS", "u", ""})},
  };
  for (const auto &c : cases) {
    for (const std::string &withCookie : {cookie, std::string(), std::string("SID=forged")}) {
      auto res = f.soap("/pqserver", "#" + c.first, c.second, withCookie);
      ASSERT_TRUE(res);
      // The fault is sent with HTTP 500 in a SOAP 1.1 envelope.
      EXPECT_EQ(res->status, 500) << c.first;
      EXPECT_EQ(test::faultCode(res->body), kInvalidSession) << c.first;
      EXPECT_NE(res->body.find("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\""),
                std::string::npos);
    }
  }
  // ApplicationUrl is needed before there is a session.
  auto res = f.plugInCall("ApplicationUrl", test::plugInEnvelope("ApplicationUrl", {}), "");
  EXPECT_EQ(test::plugInValues(res->body), (std::vector<std::string>{f.address() + "app"}));
}

// Two commands are queued for reader, one through the admin API and one directly in the Store; an
// unknown account gets 404.
TEST(Server, QueuedCommandsGoOutOnceInTheUsersNextAnswer) {
  ServerFixture f;
  const std::string cookie = f.signIn();
  const std::string other = f.signIn("other@example.org", "pw");
  auto admin = f.client();
  // The ";" is sent as %3B so that the form field keeps the whole command.
  ASSERT_EQ(admin.Post("/admin/commands", "email=reader%40example.org&command=Timeout~90%3BRefreshDisabled~No",
                       "application/x-www-form-urlencoded")->status, 200);
  f.server().store().queueCommand(*f.server().store().userId("reader@example.org"), "Status~Off");
  ASSERT_EQ(admin.Post("/admin/commands", "email=nobody%40example.org&command=Status~Off",
                       "application/x-www-form-urlencoded")->status, 404);

  const std::string body = test::plugInEnvelope("HelpUrl", {});
  // The other account's answer carries no PQCMD cookie.
  EXPECT_EQ(test::setCookieValue(f.plugInCall("HelpUrl", body, other), "PQCMD"), "");
  // Read off the wire: ";" must not stand raw in the cookie value.
  const std::string raw = test::rawHttp(
      f.port(), "POST /pqserver HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nCookie: " + cookie +
                    "\r\nSOAPAction: \"/refloomweb/soapservices/pqserver#HelpUrl\"\r\nContent-Type: text/xml\r\n"
                    "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  // Both queued commands come out in queue order in one cookie, joined by %3B.
  EXPECT_NE(raw.find("\r\nSet-Cookie: PQCMD=Timeout~90%3BRefreshDisabled~No%3BStatus~Off; path=/\r\n"), std::string::npos)
      << raw.substr(0, 400);
  // A second answer carries nothing, because the queue is emptied once its commands are sent.
  EXPECT_EQ(test::setCookieValue(f.plugInCall("HelpUrl", body, cookie), "PQCMD"), "") << "sent once only";
}

// The admin API keeps each operation's latest request, its count and its headers, and can replace
// the next answer on a path with a canned reply.
TEST(Server, AdminApiRecordsRequestsAndServesCannedReplies) {
  ServerFixture f;
  auto admin = f.client();
  const std::string cookie = f.signIn();
  // Before any DirectImport arrives, fetching its last request gives 404 and its count is 0.
  EXPECT_EQ(admin.Get("/admin/requests?op=DirectImport")->status, 404);
  EXPECT_EQ(admin.Get("/admin/requests/count?op=DirectImport")->body, "0\n");

  const std::string first = test::exportHelperEnvelope(
      "DirectImport", {{"version", "4.0"}, {"mimeType", "ris"}, {"data", "one"}, {"length", "3"}});
  const std::string second = test::exportHelperEnvelope(
      "DirectImport", {{"version", "4.0"}, {"mimeType", "bib"}, {"data", "two"}, {"length", "3"}});
  // No cookie is sent, so this call faults but is still recorded.
  f.exportHelperCall("DirectImport", first, "");  // answered with a fault, still counted
  f.exportHelperCall("DirectImport", second, cookie);
  EXPECT_EQ(admin.Get("/admin/requests/count?op=DirectImport")->body, "2\n");
  // The stored body is the most recent request's, here the second one.
  EXPECT_EQ(admin.Get("/admin/requests?op=DirectImport")->body, second);
  EXPECT_EQ(admin.Get("/admin/requests/header?op=DirectImport&name=SOAPAction")->body,
            "\"urn:refloomweb/soapservices/pqserver#DirectImport\"");
  // The Cookie header is returned as the client sent it.
  EXPECT_EQ(admin.Get("/admin/requests/header?op=DirectImport&name=Cookie")->body, cookie);

  ASSERT_EQ(admin.Post("/admin/next-reply",
                       "path_suffix=pqserver&status=502&content_type=text%2Fhtml&body=%3C%21DOCTYPE+html%3E%3Cp%3Edown",
                       "application/x-www-form-urlencoded")->status, 200);
  auto canned = f.exportHelperCall("DirectImport", first, cookie);
  // The canned 502 and its HTML body replace the SOAP answer for the next pqserver call.
  EXPECT_EQ(canned->status, 502);
  EXPECT_EQ(canned->body, "<!DOCTYPE html><p>down");
  EXPECT_EQ(admin.Get("/admin/requests/count?op=DirectImport")->body, "3\n");
  // The request answered with the canned reply is still counted and recorded.
  EXPECT_EQ(admin.Get("/admin/requests?op=DirectImport")->body, first) << "recorded with its body";
  EXPECT_EQ(f.exportHelperCall("DirectImport", first, cookie)->status, 200) << "the canned reply is used once";

  // Creating a user answers 201; the new account's library count is 0, and an unknown email gives
  // 404.
  ASSERT_EQ(admin.Post("/admin/users", "email=new%40example.org&password=pw", "application/x-www-form-urlencoded")->status, 201);
  EXPECT_EQ(admin.Get("/admin/library/count?email=new%40example.org")->body, "0\n");
  EXPECT_EQ(admin.Get("/admin/library/count?email=nobody%40example.org")->status, 404);
  EXPECT_EQ(f.client().Get("/Download/PQ_Log.html")->status, 200);
}

// Each row is sent to /pqserver with a valid cookie; malformed, unknown or oversized input must
// end in a soap:Client fault or an HTTP error, and the server must keep running.
TEST(Server, BadInputGetsAFaultOrAnHttpErrorAndStoresNothing) {
  ServerFixture f;
  const std::string cookie = f.signIn();
  struct Case {
    const char *name;
    std::string body;
    int status;
    const char *fault;  // nullptr: no SOAP fault expected
  };
  // The 17 MiB body is expected to be refused with HTTP 413 and no SOAP fault, while 5 MiB of data
  // inside an envelope is expected to get a soap:Client fault.
  const std::string huge(17 * 1024 * 1024, 'x');
  const std::string bigContent(5 * 1024 * 1024, 'y');
  // An entity declaration is refused as a client fault rather than expanded, wrong parameter
  // counts in either direction fault, and a BibTeX file with an unclosed brace is still answered
  // 200.
  const Case cases[] = {
      {"malformed xml", "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>", 500,
       "soap:Client"},
      {"entity declaration",
       "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
       "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><DirectImport>"
       "<v>4.0</v><m>ris</m><d>&b;</d><l>1</l></DirectImport></soap:Body></soap:Envelope>",
       500, "soap:Client"},
      {"missing body element",
       "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body/></soap:Envelope>", 500,
       "soap:Client"},
      {"unknown operation", test::exportHelperEnvelope("DeleteEverything", {}), 500, "soap:Client"},
      {"too few parameters", test::exportHelperEnvelope("DirectImport", {{"version", "4.0"}, {"data", "x"}}), 500,
       "soap:Client"},
      {"too many parameters", test::plugInEnvelope("RisImport", {"a", "b", "c", "d", "e"}), 500, "soap:Client"},
      {"content over the limit",
       test::exportHelperEnvelope("DirectImport", {{"version", "4.0"}, {"mimeType", "ris"}, {"data", bigContent},
                                                   {"length", "0"}}),
       500, "soap:Client"},
      {"body over the limit", huge, 413, nullptr},
      {"broken reference file",
       test::exportHelperEnvelope("DirectImport", {{"version", "4.0"}, {"mimeType", "bib"},
                                                   {"data", "@article{x, title={unclosed"}, {"length", "1"}}),
       200, nullptr},
  };
  for (const auto &c : cases) {
    auto res = f.soap("/pqserver", "", c.body, cookie);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.status) << c.name << ": " << res->body.substr(0, 300);
    if (c.fault) {
      EXPECT_EQ(test::faultCode(res->body), c.fault) << c.name;
    }
  }
  // The server is still there and only the one recognisable entry was kept.
  EXPECT_EQ(f.client().Get("/Download/PQ_Log.html")->status, 200);
  EXPECT_EQ(f.libraryCount(), 1);
}

} // namespace
} // namespace refloom
