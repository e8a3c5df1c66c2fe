/*
 * Test helpers behind TestSupport.h: envelope builders for the two clients, pugixml readers that
 * pull values, fault codes and result texts out of answers, cookie parsing, and ServerFixture.
 * ServerFixture runs a LibraryServer in a fresh temporary directory on a loopback port, with a
 * clock the test moves. Its constructor binds, starts the listener thread and polls until a
 * request is answered; its destructor stops, joins and destroys the server, then deletes the
 * directory. rawHttp skips httplib to see the bytes as they were sent.
 */
#include "TestSupport.h"

#include <pugixml.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Password.h"
#include "Soap.h"
#include "TextEncoding.h"

namespace refloom::test {

std::string fixturesDir() {
  const char *env = std::getenv("REFLOOM_FIXTURES_DIR");
  // A non-empty REFLOOM_FIXTURES_DIR overrides the compiled-in default; the directory counts only
  // if it holds MANIFEST.tsv, otherwise the empty result tells callers the fixtures are absent.
  std::string dir = env && *env ? env : REFLOOM_FIXTURES_DIR;
  struct stat st;
  if (stat((dir + "/MANIFEST.tsv").c_str(), &st) != 0) return {};
  return dir;
}

bool readFile(const std::string &path, std::string &out) {
  // Binary mode keeps bytes such as "\r\n" as they are; on failure out is left untouched.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

std::string exportHelperEnvelope(const std::string &op,
                                 const std::vector<std::pair<std::string, std::string>> &params) {
  std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
      "xmlns:ns1=\"urn:refloomweb/soapservices/pqserver\"><SOAP-ENV:Body "
      "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><ns1:" +
      op + ">";
  // Values go in verbatim, so callers must pass them already escaped.
  for (const auto &p : params) body += "<" + p.first + ">" + p.second + "</" + p.first + ">";
  return body + "</ns1:" + op + "></SOAP-ENV:Body></SOAP-ENV:Envelope>\n";
}

std::string plugInEnvelope(const std::string &op, const std::vector<std::string> &params) {
  std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?><SOAP-ENV:Envelope "
                     "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"><SOAP-ENV:Body><" + op +
                     " xmlns=\"/refloomweb/soapservices/pqserver\"><param>5.0</param>";
  // Unlike the export helper form, values are escaped here, and the fixed "5.0" parameter always
  // comes first.
  for (const auto &p : params) body += "<param>" + xmlEscape(p) + "</param>";
  return body + "</" + op + "></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

namespace {
// Matches any child whose name ends in "Body", whatever its prefix; a parse failure or no match
// gives a null node, which the callers' chained lookups carry through as empty.
pugi::xml_node bodyOf(pugi::xml_document &doc, const std::string &answer) {
  if (!doc.load_string(answer.c_str())) return {};
  for (pugi::xml_node c = doc.document_element().first_child(); c; c = c.next_sibling()) {
    const std::string name = c.name();
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, "Body") == 0) return c;
  }
  return {};
}
} // namespace

std::vector<std::string> plugInValues(const std::string &answer) {
  pugi::xml_document doc;
  std::vector<std::string> values;
  pugi::xml_node result = bodyOf(doc, answer).first_child();
  // A first element whose name contains "Fault" yields no values, so a fault reads as an empty
  // list.
  if (!result || std::string(result.name()).find("Fault") != std::string::npos) return values;
  for (pugi::xml_node child = result.first_child(); child; child = child.next_sibling())
    for (pugi::xml_node n = child.first_child(); n; n = n.next_sibling())
      values.push_back(n.type() == pugi::node_element ? n.child_value() : n.value());
  return values;
}

std::string faultCode(const std::string &answer) {
  pugi::xml_document doc;
  // The lookup names "soap:Fault" literally, so a fault written with another prefix yields an
  // empty code.
  pugi::xml_node fault = bodyOf(doc, answer).child("soap:Fault");
  return fault ? fault.child_value("faultcode") : std::string();
}

std::string resultText(const std::string &answer, const std::string &element) {
  pugi::xml_document doc;
  pugi::xml_node response = bodyOf(doc, answer).first_child();
  pugi::xml_node r = response.child(element.c_str());
  // Any missing link, from an unparsable answer to an absent element, ends in the null node and so
  // in "<missing>".
  return r ? r.child_value() : "<missing>";
}

ServerFixture::ServerFixture(int64_t ttl)
    : clockValue_(std::make_shared<std::atomic<int64_t>>(1700000000)), clock_(*clockValue_) {
  char tmpl[] = "/tmp/refloom-test-XXXXXX";
  dir_ = mkdtemp(tmpl);
  ServerOptions options;
  options.dataDir = dir_;
  options.sessionTtlSeconds = ttl;
  options.maxBodyBytes = 16 * 1024 * 1024;
  auto clockValue = clockValue_;
  // The lambda holds its own share of the atomic, so the counter stays alive as long as any copy
  // of the lambda, and advanceClock moves the value it returns.
  options.clock = [clockValue] { return clockValue->load(); };
  server_ = std::make_unique<LibraryServer>(options);
  // Port 0 lets the system choose a free port; the port that was bound is kept for client() and
  // address().
  port_ = server_->bind("127.0.0.1", 0);
  listener_ = std::thread([this] { server_->run(); });
  // The listener is up once a request is answered.
  for (int i = 0; i < 200; ++i) {
    if (client().Get("/Download/PQ_Log.html")) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

ServerFixture::~ServerFixture() {
  // join waits for run() to return, so stop comes first, and the directory is removed only after
  // the server is destroyed.
  server_->stop();
  listener_.join();
  server_.reset();
  std::system(("rm -rf '" + dir_ + "'").c_str());
}

httplib::Client ServerFixture::client() const { return httplib::Client("127.0.0.1", port_); }

int ServerFixture::port() const { return port_; }

std::string ServerFixture::address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::string ServerFixture::signIn(const std::string &email, const std::string &password) {
  // The account is written straight into the store with a hashed password, then the real sign-in
  // request must issue the SID cookie; without it the result is empty rather than a bare "SID=".
  server_->store().setUser(email, hashPassword(password));
  auto res = client().Post("/app?func=slogin&username=" + percentEncode(email) + "&password=" +
                               percentEncode(password) + "&",
                           "", "text/plain");
  const std::string sid = setCookieValue(res, "SID");
  return sid.empty() ? std::string() : "SID=" + sid;
}

httplib::Result ServerFixture::soap(const std::string &path, const std::string &action, const std::string &body,
                                    const std::string &cookie) {
  // SOAPAction goes out wrapped in double quotes; a Cookie header is added only when one is given.
  httplib::Headers headers{{"SOAPAction", "\"" + action + "\""}};
  if (!cookie.empty()) headers.emplace("Cookie", cookie);
  return client().Post(path.c_str(), headers, body, "text/xml; charset=utf-8");
}

httplib::Result ServerFixture::exportHelperCall(const std::string &op, const std::string &body,
                                                const std::string &cookie) {
  return soap("/pqserver", "urn:refloomweb/soapservices/pqserver#" + op, body, cookie);
}

httplib::Result ServerFixture::plugInCall(const std::string &op, const std::string &body, const std::string &cookie) {
  // The plug-in form posts to "//pqserver" with an action lacking "urn:", while the export helper
  // uses "/pqserver" and the urn form.
  return soap("//pqserver", "/refloomweb/soapservices/pqserver#" + op, body, cookie);
}

int64_t ServerFixture::libraryCount(const std::string &email) {
  const auto id = server_->store().userId(email);
  // -1 tells an unknown user apart from one with an empty library.
  return id ? server_->store().countReferences(*id) : -1;
}

std::vector<std::pair<std::string, std::string>> setCookies(const httplib::Result &res) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!res) return out;
  for (const auto &h : res->headers) {
    if (h.first != "Set-Cookie") continue;
    // The client library percent-decodes header values, so a decoded ";"
    // may stand inside the value: the attributes start at the last "; path=".
    const std::string c = h.second.substr(0, h.second.rfind("; path="));
    const size_t eq = c.find('=');
    // Without "; path=" the whole header is taken; without "=" the name is the whole text and the
    // value is empty. For example, "SID=ab; path=/" gives ("SID","ab").
    out.emplace_back(c.substr(0, eq), eq == std::string::npos ? "" : c.substr(eq + 1));
  }
  return out;
}

std::string setCookieValue(const httplib::Result &res, const std::string &name) {
  for (const auto &c : setCookies(res))
    if (c.first == name) return c.second;
  return {};
}

} // namespace refloom::test

namespace refloom::test {

std::string rawHttp(int port, const std::string &request) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return {};
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string response;
  if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 &&
      send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
    char buf[4096];
    ssize_t n;
    while ((n = recv(fd, buf, sizeof buf, 0)) > 0) response.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return response;
}

} // namespace refloom::test
