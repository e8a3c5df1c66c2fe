// Request handling. The SOAP endpoint is any path ending in "pqserver", since
// the clients build it from the server address with and without a separating
// slash. Sessions travel in the cookie SID; commands queued for a user go out
// in the cookie PQCMD on the next answer that carries the user's session.
#include "LibraryServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>

#include "Capture.h"
#include "Pages.h"
#include "Password.h"
#include "References.h"
#include "Soap.h"
#include "TextEncoding.h"

namespace refloom {

namespace {

// Content type of every SOAP answer, faults included; faults go out with status 500 and successful
// answers with 200.
const char *kXmlType = "text/xml; charset=utf-8";
const char *kHtmlType = "text/html; charset=utf-8";

// The capture flow appends the page address unescaped to the editing
// address, so request targets like "/app?…&url=http://host/p?id=1" are normal
// here. The HTTP library refuses a target with a second "?", so the stream
// below hands it the request line with every "?" after the first written as
// "%3F" (rawQueryTail turns them back). One request per connection keeps the
// request line the first line of the stream.
class RequestLineStream : public httplib::Stream {
public:
  // The timeouts are converted to milliseconds for poll, so the 30-second timeouts set in
  // installRoutes become 30000 ms.
  RequestLineStream(int sock, time_t readSec, time_t writeSec)
      : sock_(sock), readMs_(static_cast<int>(readSec * 1000)), writeMs_(static_cast<int>(writeSec * 1000)) {}

  // Bytes already pulled off the socket while reading the request line count as readable, so the
  // library never waits on the socket for data that sits in pending_.
  bool is_readable() const override { return !pending_.empty() || waitFor(POLLIN, readMs_); }
  bool is_writable() const override { return waitFor(POLLOUT, writeMs_); }

  // The first read rewrites the request line. Buffered bytes are then handed out in pieces no
  // larger than the caller's buffer. Only when pending_ is empty does reading go to the socket: -1
  // on timeout, otherwise whatever recv returns, 0 at end of stream.
  ssize_t read(char *ptr, size_t size) override {
    if (!lineRead_) readRequestLine();
    if (!pending_.empty()) {
      const size_t n = std::min(size, pending_.size());
      std::memcpy(ptr, pending_.data(), n);
      pending_.erase(0, n);
      return static_cast<ssize_t>(n);
    }
    if (!waitFor(POLLIN, readMs_)) return -1;
    return ::recv(sock_, ptr, size, 0);
  }
  // Waits at most the write timeout. MSG_NOSIGNAL makes a send to a peer that has gone away return
  // an error instead of raising SIGPIPE.
  ssize_t write(const char *ptr, size_t size) override {
    if (!waitFor(POLLOUT, writeMs_)) return -1;
    return ::send(sock_, ptr, size, MSG_NOSIGNAL);
  }
  void get_remote_ip_and_port(std::string &ip, int &port) const override { address(true, ip, port); }
  void get_local_ip_and_port(std::string &ip, int &port) const override { address(false, ip, port); }
  socket_t socket() const override { return sock_; }

private:
  // Restarts poll when a signal interrupts it. True only when the requested event is ready before
  // the timeout; false on timeout or on any other poll error.
  bool waitFor(short events, int ms) const {
    pollfd p{sock_, events, 0};
    int rc;
    do {
      rc = ::poll(&p, 1, ms);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
  }
  void readRequestLine() {
    lineRead_ = true;
    char buf[4096];
    while (pending_.find('\n') == std::string::npos && pending_.size() < 65536) {
      if (!waitFor(POLLIN, readMs_)) break;
      const ssize_t n = ::recv(sock_, buf, sizeof buf, 0);
      if (n <= 0) break;
      pending_.append(buf, static_cast<size_t>(n));
    }
    // Without a line feed, eol is the end of the buffer, so a partial line is still rewritten over
    // everything received.
    const size_t eol = std::min(pending_.find('\n'), pending_.size());
    const size_t first = pending_.find('?');
    // A request line with no "?", or whose first "?" lies after the line feed, is left byte for
    // byte as received.
    if (first == std::string::npos || first > eol) return;
    std::string line;
    for (size_t i = 0; i < eol; ++i) {
      if (pending_[i] == '?' && i != first) line += "%3F";
      else line.push_back(pending_[i]);
    }
    // substr(eol) keeps the line feed and everything after it, so the headers reach the library
    // unchanged.
    pending_ = line + pending_.substr(eol);
  }
  // Fills ip and port from getpeername or getsockname. If the call fails, both stay untouched. For
  // a family other than IPv4 or IPv6, ip becomes empty and port stays as it was.
  void address(bool peer, std::string &ip, int &port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    const int rc = peer ? ::getpeername(sock_, reinterpret_cast<sockaddr *>(&addr), &len)
                        : ::getsockname(sock_, reinterpret_cast<sockaddr *>(&addr), &len);
    if (rc != 0) return;
    char text[INET6_ADDRSTRLEN] = {0};
    if (addr.ss_family == AF_INET) {
      const auto *a = reinterpret_cast<const sockaddr_in *>(&addr);
      ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
      port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
      const auto *a = reinterpret_cast<const sockaddr_in6 *>(&addr);
      ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
      port = ntohs(a->sin6_port);
    }
    ip = text;
  }

  int sock_;
  int readMs_;
  int writeMs_;
  // Set at the first read so that only the request line is rewritten; body bytes that contain "?"
  // must pass unchanged.
  bool lineRead_ = false;
  // Received but not yet delivered bytes, with the rewritten request line at the front.
  std::string pending_;
};

// Overrides the per-connection loop so that each connection carries exactly one request. The
// socket is shut down and closed after the answer, and keep-alive is never honoured.
class HttpServer : public httplib::Server {
private:
  bool process_and_close_socket(socket_t sock) override {
    bool ok;
    {
      // The stream lives only inside this block and is gone before the socket is shut down and
      // closed.
      RequestLineStream stream(sock, read_timeout_sec_, write_timeout_sec_);
      bool closed = false;
      // The connection-closed flag is not consulted, since the socket is closed below in every
      // case.
      ok = process_request(stream, true, closed, [](httplib::Request &) {});
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
  }
};

// Accepted range of SOAP parameter counts per operation, and whether a valid session is required
// before the operation runs.
struct OperationRule {
  const char *name;
  size_t minParams;
  size_t maxParams;
  bool needsSession;
};

// Parameter counts include the plug-in's leading version, which the export
// helper also sends wherever the contract has a version.
const OperationRule kOperations[] = {
    {"ApplicationUrl", 0, 1, false},  {"HelpUrl", 0, 1, false},
    {"IsSessionUserActive", 2, 2, false}, {"GetOutputStyles", 1, 1, false},
    {"SearchLibrary", 2, 2, false},   {"FormatBibliography", 2, 2, false},
    {"ExportTravelingLibrary", 2, 2, false}, {"CaptureCitations", 5, 5, true},
    {"RisImport", 5, 5, true},        {"DirectImport", 4, 4, true},
};

// Exact, case-sensitive match on the operation name. Any name not in the table gives nullptr,
// which handleSoap reports as an "Unknown operation" fault.
const OperationRule *findOperation(const std::string &name) {
  for (const auto &op : kOperations)
    if (name == op.name) return &op;
  return nullptr;
}

// Looks through every Cookie header, splits it at ";" and trims each pair. Returns the
// still-encoded value of the first pair whose name matches exactly. For example "a=1; SID=xyz"
// gives "xyz" for SID. Pairs without "=" are skipped, and a missing cookie gives "".
std::string cookieValue(const httplib::Request &req, const std::string &name) {
  for (size_t i = 0; i < req.get_header_value_count("Cookie"); ++i) {
    const std::string header = req.get_header_value("Cookie", i);
    size_t b = 0;
    while (b < header.size()) {
      size_t e = header.find(';', b);
      if (e == std::string::npos) e = header.size();
      const std::string pair = trim(header.substr(b, e - b));
      const size_t eq = pair.find('=');
      if (eq != std::string::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
      b = e + 1;
    }
  }
  return {};
}

// Each call adds one more Set-Cookie header. The value goes in as given, so callers percent-encode
// anything that could break the cookie syntax.
void setCookie(httplib::Response &res, const std::string &name, const std::string &value) {
  // Session cookies for the whole site, readable by the clients' cookie
  // store (so not HttpOnly).
  res.headers.emplace("Set-Cookie", name + "=" + value + "; path=/");
}

// Ordered key/value pairs of a raw query string, values still encoded.
std::vector<std::pair<std::string, std::string>> rawQuery(const httplib::Request &req) {
  // For example "/app?func=x&&flag&a=b=c" yields (func,x), (flag,""), (a,"b=c"). Empty pieces are
  // skipped, and each piece splits at its first "=". The loop bound includes query.size() so that
  // the last piece is read.
  std::vector<std::pair<std::string, std::string>> out;
  const size_t q = req.target.find('?');
  if (q == std::string::npos) return out;
  const std::string query = req.target.substr(q + 1);
  size_t b = 0;
  while (b <= query.size()) {
    size_t e = query.find('&', b);
    if (e == std::string::npos) e = query.size();
    const std::string pair = query.substr(b, e - b);
    if (!pair.empty()) {
      const size_t eq = pair.find('=');
      if (eq == std::string::npos) out.emplace_back(pair, "");
      else out.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
    }
    b = e + 1;
  }
  return out;
}

// The first matching key wins. A missing key and an empty value both give "", and the value still
// needs percentDecode.
std::string rawQueryValue(const httplib::Request &req, const std::string &key) {
  for (const auto &kv : rawQuery(req))
    if (kv.first == key) return kv.second;
  return {};
}

// The capture flow appends the page address and the capture identifier
// unescaped at the end of the editing address, so they run to the end.
std::string rawQueryTail(const httplib::Request &req, const std::string &key) {
  const size_t q = req.target.find('?');
  if (q == std::string::npos) return {};
  const std::string query = req.target.substr(q + 1);
  const std::string marker = key + "=";
  size_t at = query.rfind("&" + marker);
  std::string tail;
  if (at != std::string::npos) tail = query.substr(at + 1 + marker.size());
  else if (query.compare(0, marker.size(), marker) == 0) tail = query.substr(marker.size());
  for (size_t p = 0; (p = tail.find("%3F", p)) != std::string::npos;) tail.replace(p, 3, "?");
  return tail;
}

// Form fields, or query parameters the library parsed, come first. A multipart part with that name
// is used next. Otherwise the result is "".
std::string formValue(const httplib::Request &req, const std::string &key) {
  if (req.has_param(key)) return req.get_param_value(key);
  if (req.has_file(key)) return req.get_file_value(key).content;
  return {};
}

// Text parameters of the export helper arrive as one Latin-1 character per
// byte of the original narrow string; the plug-in sends real text.
std::string narrowParam(const SoapRequest &soap, const std::string &text) {
  // Only the export helper's text is converted. If the conversion fails, the text stays as it
  // arrived.
  if (soap.client != SoapRequest::Client::ExportHelper) return text;
  std::string bytes;
  return latin1CharsToBytes(text, bytes) ? bytes : text;
}

// Same rule as narrowParam, applied to file contents that DirectImport and RisImport size-check
// and parse.
std::string fileContentBytes(const SoapRequest &soap, const std::string &text) {
  std::string bytes;
  if (soap.client == SoapRequest::Client::ExportHelper && latin1CharsToBytes(text, bytes)) return bytes;
  return text;
}

// The suffix is "" for the single-citation form and "_<id>" for each row of the capture editor, so
// field "title_42" belongs to reference 42. Every field is trimmed, and missing ones stay empty.
// Authors come one per line, with blank lines dropped.
Reference referenceFromForm(const httplib::Request &req, const std::string &suffix) {
  Reference r;
  r.title = trim(formValue(req, "title" + suffix));
  for (const std::string &line : splitLines(formValue(req, "authors" + suffix))) {
    const std::string a = trim(line);
    if (!a.empty()) r.authors.push_back(a);
  }
  r.year = trim(formValue(req, "year" + suffix));
  r.journal = trim(formValue(req, "journal" + suffix));
  r.volume = trim(formValue(req, "volume" + suffix));
  r.issue = trim(formValue(req, "issue" + suffix));
  r.pages = trim(formValue(req, "pages" + suffix));
  r.doi = trim(formValue(req, "doi" + suffix));
  r.url = trim(formValue(req, "url" + suffix));
  r.publisher = trim(formValue(req, "publisher" + suffix));
  r.type = trim(formValue(req, "type" + suffix));
  r.abstractText = trim(formValue(req, "abstract" + suffix));
  return r;
}

} // namespace

// When no clock is given, time is wall-clock seconds. The store file lives in dataDir, and routes
// are installed here, before bind and run.
LibraryServer::LibraryServer(ServerOptions options)
    : options_(std::move(options)), http_(std::make_unique<HttpServer>()) {
  if (!options_.clock)
    options_.clock = [] { return static_cast<int64_t>(std::time(nullptr)); };
  store_ = std::make_unique<Store>(options_.dataDir + "/refloom.db");
  installRoutes();
}

// Stops the listener if it is still running, so destroying the object ends run().
LibraryServer::~LibraryServer() { stop(); }

// Current time in seconds, used to create and refresh sessions against sessionTtlSeconds.
int64_t LibraryServer::now() const { return options_.clock(); }

// Port 0 asks for any free port and returns the one chosen. Otherwise the requested port is
// returned on success and -1 on failure. Host and port are kept for serverAddress.
int LibraryServer::bind(const std::string &host, int port) {
  boundHost_ = host;
  if (port == 0) {
    boundPort_ = http_->bind_to_any_port(host);
  } else {
    boundPort_ = http_->bind_to_port(host, port) ? port : -1;
  }
  return boundPort_;
}

// Blocks serving requests until stop() is called; bind must have succeeded first.
bool LibraryServer::run() { return http_->listen_after_bind(); }

// Called by the destructor as well as by callers.
void LibraryServer::stop() {
  if (http_) http_->stop();
}

bool LibraryServer::fromLoopback(const httplib::Request &req) const {
  const std::string &a = req.remote_addr;
  return a.rfind("127.", 0) == 0 || a == "::1" || a.rfind("::ffff:127.", 0) == 0;
}

std::string LibraryServer::serverAddress(const httplib::Request &req) const {
  // The address the client used, so cookies set by the application land on
  // the host the client keeps its session for.
  std::string host = req.get_header_value("Host");
  if (host.empty()) host = boundHost_ + ":" + std::to_string(boundPort_);
  return "http://" + host + "/";
}

std::string LibraryServer::applicationUrl(const httplib::Request &req) const {
  return serverAddress(req) + "app";
}

// Without a SID cookie, the answer is no user and the store is not touched. Otherwise touchSession
// decides with the current time and TTL. Store errors propagate, and handleSoap turns them into a
// "busy" fault.
std::optional<int64_t> LibraryServer::sessionUser(const httplib::Request &req) {
  const std::string sid = cookieValue(req, "SID");
  if (sid.empty()) return std::nullopt;
  return store_->touchSession(sid, now(), options_.sessionTtlSeconds);
}

// Commands returned for the user are joined with ";", so "a" and "b" become "a;b" before
// percent-encoding. When there are no commands, no PQCMD cookie is set.
void LibraryServer::deliverCommands(int64_t userId, httplib::Response &res) {
  const std::vector<std::string> commands = store_->takeCommands(userId);
  if (commands.empty()) return;
  std::string joined;
  for (const auto &c : commands) joined += (joined.empty() ? "" : ";") + c;
  // ";" cannot stand in a cookie value; the plug-in URL-decodes the value.
  setCookie(res, "PQCMD", percentEncode(joined));
}

// The operation name comes from the SOAPAction header, replaced by the body's operation when the
// body parses, so even malformed requests are recorded. Per operation, the count keeps growing,
// but only the latest body and headers (names lower-cased) are kept for the admin endpoints.
void LibraryServer::recordSoapRequest(const httplib::Request &req) {
  SoapRequest parsed;
  SoapError ignored;
  std::string op = operationFromAction(req.get_header_value("SOAPAction"));
  if (parseSoapRequest(req.body, req.get_header_value("SOAPAction"), parsed, ignored)) op = parsed.operation;
  std::lock_guard<std::mutex> lock(adminMutex_);
  RequestRecord &rec = requests_[op];
  rec.count++;
  rec.body = req.body;
  rec.headers.clear();
  for (const auto &h : req.headers) rec.headers.emplace(toLowerAscii(h.first), h.second);
}

// Takes the first armed reply whose path_suffix ends the request path, removes it so it answers
// once, and leaves the rest queued. Suffix "pqserver" matches "/x/pqserver". Without a content
// type the reply goes out as text/html.
bool LibraryServer::answerCanned(const httplib::Request &req, httplib::Response &res) {
  CannedReply reply;
  {
    std::lock_guard<std::mutex> lock(adminMutex_);
    auto it = canned_.begin();
    for (; it != canned_.end(); ++it) {
      const std::string &suffix = it->pathSuffix;
      if (req.path.size() >= suffix.size() &&
          req.path.compare(req.path.size() - suffix.size(), suffix.size(), suffix) == 0)
        break;
    }
    if (it == canned_.end()) return false;
    reply = std::move(*it);
    canned_.erase(it);
  }
  res.status = reply.status;
  if (!reply.location.empty()) res.set_header("Location", reply.location);
  res.set_content(reply.body, reply.contentType.empty() ? "text/html" : reply.contentType.c_str());
  return true;
}

// Order matters: the request is recorded before any canned reply so tests still see it, then
// parsed, then checked for name and parameter count, session, and finally the operation itself.
void LibraryServer::handleSoap(const httplib::Request &req, httplib::Response &res) {
  recordSoapRequest(req);
  if (answerCanned(req, res)) return;
  auto fault = [&res](const std::string &code, const std::string &message) {
    res.status = 500;
    res.set_content(soapFault(code, message), kXmlType);
  };

  SoapRequest soap;
  SoapError err;
  if (!parseSoapRequest(req.body, req.get_header_value("SOAPAction"), soap, err)) {
    fault(err.code, err.message);
    return;
  }
  const OperationRule *rule = findOperation(soap.operation);
  if (!rule) {
    fault("soap:Client", "Unknown operation\\nThe service has no operation " + soap.operation + ".");
    return;
  }
  // The message quotes maxParams, so ApplicationUrl with two parameters reads "takes 1 parameters"
  // although zero is also accepted.
  if (soap.params.size() < rule->minParams || soap.params.size() > rule->maxParams) {
    fault("soap:Client", "Wrong parameters\\n" + soap.operation + " takes " + std::to_string(rule->maxParams) +
                             " parameters, the request has " + std::to_string(soap.params.size()) + ".");
    return;
  }
  std::optional<int64_t> user;
  try {
    // The session is looked up for every operation, not only those that need one, so any answer to
    // a signed-in client can carry queued commands.
    user = sessionUser(req);
  } catch (const std::exception &) {
    // A busy database (a command-line tool writing) is the server's trouble, told as a fault.
    fault("soap:Server", "The library is busy\\nPlease try again.");
    return;
  }
  if (rule->needsSession && !user) {
    fault("soap:Server.Authorization.InvalidSession",
          "Your session has expired or you are not signed in.\\nPlease sign in again.");
    return;
  }
  // Index 0 is the leading version. Missing parameters read as "", which lets the optional ones
  // fall back to empty text.
  auto param = [&soap](size_t i) { return i < soap.params.size() ? soap.params[i].text : std::string(); };

  const std::string &op = soap.operation;
  std::string body;
  try {
    if (op == "ApplicationUrl") {
      body = soapStringResponse(soap, "ApplicationUrlResult", applicationUrl(req));
    } else if (op == "HelpUrl") {
      body = soapStringResponse(soap, "HelpUrlResult", applicationUrl(req) + "?func=help&");
    } else if (op == "IsSessionUserActive") {
      // Answered, never faulted: the export helper shows a fault in a
      // message box. The session must also belong to the named user.
      bool active = user.has_value();
      // The name is trimmed and compared case-insensitively with the session user's e-mail. An
      // empty name accepts any valid session.
      const std::string name = trim(narrowParam(soap, param(1)));
      if (active && !name.empty()) active = toLowerAscii(store_->userEmail(*user)) == toLowerAscii(name);
      body = soapIntResponse(soap, "IsActive", active ? 1 : 0);
    } else if (op == "GetOutputStyles") {
      // These operations are answered with empty lists, empty strings or zero rather than faults.
      body = soapArrayResponse(soap, "GetOutputStylesResult", {});
    } else if (op == "SearchLibrary" || op == "FormatBibliography") {
      body = soapStringResponse(soap, op + "Result", "");
    } else if (op == "ExportTravelingLibrary") {
      body = soapIntResponse(soap, "ExportTravelingLibraryResult", 0);
    } else if (op == "DirectImport") {
      // Parameter 2 is the file content and parameter 1 the format hint. The size limit is checked
      // on the converted bytes, before decoding and parsing.
      const std::string bytes = fileContentBytes(soap, param(2));
      if (bytes.size() > options_.maxContentBytes) {
        fault("soap:Client", "The upload is too large\\nPlease select fewer references and try again.");
        return;
      }
      const ImportResult imported =
          parseReferences(decodeFileBytes(bytes), formatFromHint(narrowParam(soap, param(1))));
      // The references go straight into the library, and the count addReferences returns becomes
      // the result.
      const size_t n = store_->addReferences(*user, imported.references, "");
      body = soapIntResponse(soap, "DirectImportResult", static_cast<long long>(n));
    } else if (op == "CaptureCitations") {
      const std::string url = trim(narrowParam(soap, param(1)));
      const std::string html = narrowParam(soap, param(2));
      const std::string title = narrowParam(soap, param(3));
      if (html.size() > options_.maxContentBytes) {
        fault("soap:Client", "The page is too large\\nIt cannot be captured.");
        return;
      }
      // The result array depends on the outcome. Citations give {"1", count, capture id}, so two
      // citations give {"1","2",id}. Links give {address list, filter} plus the file address when
      // one was found. Nothing found gives {"0"}.
      const CaptureOutcome found = recognizeCitations(html, url, title);
      std::vector<std::string> values;
      if (found.kind == CaptureOutcome::Kind::Citations) {
        const std::string id = store_->createCapture(*user, url, title, found.citations);
        values = {"1", std::to_string(found.citations.size()), id};
      } else if (found.kind == CaptureOutcome::Kind::Links) {
        // Every address ends with a line feed: the plug-in fetches the
        // pieces before each line feed.
        std::string list;
        for (const auto &l : found.links) list += l + "\n";
        values = {list, found.filter};
        if (!found.fileUrl.empty()) values.push_back(found.fileUrl);
      } else {
        values = {"0"};
      }
      body = soapArrayResponse(soap, "CaptureCitationsResult", values);
    } else if (op == "RisImport") {
      // Parameter 1 is the content, parameter 2 the format hint and parameter 3 the source
      // address. Only the export helper's bytes pass through decodeFileBytes.
      const std::string bytes = fileContentBytes(soap, param(1));
      if (bytes.size() > options_.maxContentBytes) {
        fault("soap:Client", "The download is too large\\nIt cannot be imported.");
        return;
      }
      const std::string text = soap.client == SoapRequest::Client::ExportHelper ? decodeFileBytes(bytes) : bytes;
      const ImportResult imported = parseReferences(text, formatFromHint(narrowParam(soap, param(2))));
      std::vector<std::string> values{"0"};
      // When nothing parses, no capture is created and the answer is {"0"}.
      if (!imported.references.empty()) {
        const std::string url = trim(narrowParam(soap, param(3)));
        const std::string id = store_->createCapture(*user, url, "", imported.references);
        values = {"1", std::to_string(imported.references.size()), id};
      }
      body = soapArrayResponse(soap, "RisImportResult", values);
    }
  } catch (const std::exception &e) {
    // Any exception from parsing or the store becomes a soap:Server fault carrying its message.
    // Faults, including the size faults above, skip command delivery.
    fault("soap:Server", std::string("The service could not complete the request\\n") + e.what());
    return;
  }
  // Queued commands leave only on a successful answer to a client with a valid session.
  if (user) deliverCommands(*user, res);
  res.status = 200;
  res.set_content(body, kXmlType);
}

void LibraryServer::handleApp(const httplib::Request &req, httplib::Response &res) {
  const std::string app = applicationUrl(req);
  // func is decoded and lower-cased, so "SLogin" and "slogin" select the same branch. A missing
  // func gives "".
  const std::string func = toLowerAscii(percentDecode(rawQueryValue(req, "func")));
  auto html = [&res](const std::string &page) { res.set_content(page, kHtmlType); };

  if (func == "slogin") {
    // Both clients put the values into the query; the sign-in form posts them.
    std::vector<std::string> names, passwords;
    // The presence of "username=" anywhere in the target selects the query values. Every decoding
    // candidate of each name is tried against every password candidate, and the first verified
    // pair signs in.
    if (req.target.find("username=") != std::string::npos) {
      names = percentDecodeCandidates(rawQueryValue(req, "username"));
      passwords = percentDecodeCandidates(rawQueryValue(req, "password"));
    } else {
      names = {formValue(req, "username")};
      passwords = {formValue(req, "password")};
    }
    std::optional<int64_t> signedIn;
    std::string email;
    for (const std::string &name : names) {
      const auto hash = store_->passwordHash(trim(name));
      if (!hash) continue;
      for (const std::string &pw : passwords) {
        if (verifyPassword(pw, *hash)) {
          signedIn = store_->userId(trim(name));
          email = trim(name);
          break;
        }
      }
      if (signedIn) break;
    }
    // On failure, including an unknown name where no hash was checked, burnVerificationTime runs
    // with the first password (empty if there is none) before the failure page is shown.
    if (!signedIn) {
      burnVerificationTime(passwords.empty() ? std::string() : passwords.front());
      html(pages::signInResult(app, false, ""));
      return;
    }
    // A successful sign-in sets SID, Client_url (the encoded application address) and PQSC (16
    // random characters), then hands over queued commands.
    const std::string sid = store_->createSession(*signedIn, now(), options_.sessionTtlSeconds);
    setCookie(res, "SID", sid);
    setCookie(res, "Client_url", percentEncode(app));
    setCookie(res, "PQSC", randomToken(16));
    deliverCommands(*signedIn, res);
    html(pages::signInResult(app, true, email));
    return;
  }
  if (func == "showregister") {
    html(pages::signUp(app, ""));
    return;
  }
  if (func == "register") {
    const std::string email = trim(formValue(req, "email"));
    const std::string pw = formValue(req, "password");
    const std::string pw2 = formValue(req, "password2");
    std::string problem;
    // Only the first problem found is reported. E-mail must have 3 to 100 characters and contain
    // "@". The password must have 1 to 100 characters, and password2 is compared only when the
    // form sends it.
    if (req.method != "POST") problem = "Please fill in the form.";
    else if (email.size() < 3 || email.size() > 100 || email.find('@') == std::string::npos)
      problem = "Please enter a valid e-mail address.";
    else if (pw.empty() || pw.size() > 100) problem = "Please enter a password of at most 100 characters.";
    else if (req.has_param("password2") && pw != pw2) problem = "The two passwords differ.";
    // The account is created only after every check passes; an existing address is refused.
    if (problem.empty() && !store_->addUserIfNew(email, hashPassword(pw)))
      problem = "An account with this e-mail address exists already.";
    if (!problem.empty()) {
      html(pages::signUp(app, problem));
      return;
    }
    // A new account is signed in at once with the same three cookies as slogin.
    const auto id = store_->userId(email);
    setCookie(res, "SID", store_->createSession(*id, now(), options_.sessionTtlSeconds));
    setCookie(res, "Client_url", percentEncode(app));
    setCookie(res, "PQSC", randomToken(16));
    html(pages::signUpDone(app, email));
    return;
  }
  if (func == "help") {
    html(pages::help(app));
    return;
  }

  // The public functions above never look at the session; everything below depends on it.
  const std::optional<int64_t> user = sessionUser(req);
  if (func == "logout") {
    // Only a still-valid session is ended, but the sign-in page appears in either case.
    if (user) store_->endSession(cookieValue(req, "SID"));
    html(pages::signIn(app, "You are signed out."));
    return;
  }
  if (!user) {
    // A visitor without a session sees the sign-in page. The prompt appears only when a function
    // was requested.
    html(pages::signIn(app, func.empty() ? "" : "Please sign in first."));
    return;
  }
  deliverCommands(*user, res);

  if (func == "editcap") {
    // The identifier is the tail of the target, since the plug-in appends it unescaped. A target
    // without "captureID=" shows the new-citation form instead.
    const std::string captureId = percentDecode(rawQueryTail(req, "captureID"));
    if (!captureId.empty() && req.target.find("captureID=") != std::string::npos) {
      // The lookup takes the user, so another account's capture gives the same 404 as a missing
      // one.
      const auto capture = store_->capture(*user, captureId);
      if (!capture) {
        res.status = 404;
        html(pages::notFound(app, "This capture does not exist or belongs to another account."));
        return;
      }
      html(pages::captureEditor(app, *capture, store_->references(*user, captureId), ""));
      return;
    }
    // Charset and title are decoded, while the url tail is passed with only "%3F" turned back.
    html(pages::newCitation(app, percentDecode(rawQueryValue(req, "charset")),
                            percentDecode(rawQueryValue(req, "title")), rawQueryTail(req, "url")));
    return;
  }
  if (func == "addref" && req.method == "POST") {
    Reference r = referenceFromForm(req, "");
    // Without a title nothing is saved, and the form comes back with the address kept.
    if (r.title.empty()) {
      html(pages::newCitation(app, "", "", r.url));
      return;
    }
    store_->addReferences(*user, {r}, "");
    html(pages::library(app, store_->userEmail(*user), store_->references(*user), "The citation was saved."));
    return;
  }
  if (func == "savecap" && req.method == "POST") {
    const std::string captureId = formValue(req, "captureID");
    // The capture is checked against the user before any of its references is touched.
    const auto capture = store_->capture(*user, captureId);
    if (!capture) {
      res.status = 404;
      html(pages::notFound(app, "This capture does not exist or belongs to another account."));
      return;
    }
    // Each "ref" value names a reference to save. Non-numeric values are skipped. "delete_<id>"
    // equal to "1" deletes that reference; otherwise its "_<id>" fields replace it, so ref=7 with
    // delete_7=1 removes reference 7.
    for (size_t i = 0; i < req.get_param_value_count("ref"); ++i) {
      const std::string idText = req.get_param_value("ref", i);
      int64_t id = 0;
      try {
        id = std::stoll(idText);
      } catch (...) {
        continue;
      }
      const std::string suffix = "_" + std::to_string(id);
      if (formValue(req, "delete" + suffix) == "1") store_->deleteReference(*user, id);
      else store_->updateReference(*user, id, referenceFromForm(req, suffix));
    }
    html(pages::captureEditor(app, *capture, store_->references(*user, captureId), "Your changes were saved."));
    return;
  }
  // Every other function, including an empty one or addref and savecap sent by GET, shows the
  // library.
  html(pages::library(app, store_->userEmail(*user), store_->references(*user), ""));
}

void LibraryServer::installRoutes() {
  httplib::Server &s = *http_;
  // The body limit also bounds posted forms read by the content reader below.
  s.set_payload_max_length(options_.maxBodyBytes);
  // These timeouts also reach RequestLineStream through read_timeout_sec_ and write_timeout_sec_.
  s.set_read_timeout(30, 0);
  s.set_write_timeout(30, 0);

  if (!options_.quiet) {
    s.set_logger([](const httplib::Request &req, const httplib::Response &res) {
      // The path only: sign-in queries carry passwords.
      std::fprintf(stderr, "%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
    });
  }

  // Any exception that escapes a handler gives a plain 500 without detail.
  s.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
    res.status = 500;
    res.set_content("Internal server error\n", "text/plain");
  });

  s.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
    if (req.path.rfind("/admin/", 0) == 0) {
      if (fromLoopback(req)) return httplib::Server::HandlerResponse::Unhandled;
      res.status = 403;
      res.set_content("The admin interface answers loopback clients only.\n", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    // The body is not read yet here: SOAP requests, which are recorded with
    // their body, meet their canned reply in handleSoap.
    if (req.method == "POST" && req.path.size() >= 8 && req.path.compare(req.path.size() - 8, 8, "pqserver") == 0)
      return httplib::Server::HandlerResponse::Unhandled;
    return answerCanned(req, res) ? httplib::Server::HandlerResponse::Handled
                                  : httplib::Server::HandlerResponse::Unhandled;
  });

  // The pattern matches "/pqserver" as well as "/svc/pqserver", so the address works with or
  // without a separating slash.
  s.Post(R"(/.*pqserver)", [this](const httplib::Request &req, httplib::Response &res) { handleSoap(req, res); });

  auto app = [this](const httplib::Request &req, httplib::Response &res) { handleApp(req, res); };
  // Posted forms are read here: the HTTP library refuses url-encoded bodies
  // over 8 KiB, and the capture-editing form of a few citations with their
  // abstracts is larger. The body limit above still applies.
  auto form = [this](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
    // A copy is filled with the body, form fields or parts, and then passed to handleApp as if the
    // library had parsed it.
    httplib::Request full = req;
    bool ok;
    // Each part header starts a new entry, and content chunks are appended to the latest one.
    // Parts are stored as files under their name, where formValue finds them.
    if (req.is_multipart_form_data()) {
      std::vector<httplib::MultipartFormData> parts;
      ok = reader(
          [&parts](const httplib::MultipartFormData &part) {
            parts.push_back(part);
            return true;
          },
          [&parts](const char *data, size_t n) {
            parts.back().content.append(data, n);
            return true;
          });
      for (auto &part : parts) full.files.emplace(part.name, std::move(part));
    } else {
      ok = reader([&full](const char *data, size_t n) {
        full.body.append(data, n);
        return true;
      });
      // Only url-encoded bodies are parsed into fields; other content types leave just the body.
      if (ok && req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
        httplib::detail::parse_query_text(full.body, full.params);
    }
    if (!ok) {
      // A failed read is answered with at least 400, and handleApp is not called.
      if (res.status < 400) res.status = 400;
      return;
    }
    handleApp(full, res);
  };
  // "/" and "/app" serve the same application, by GET and by POST.
  s.Get("/app", app);
  s.Post("/app", form);
  s.Get("/", app);
  s.Post("/", form);

  s.Get(R"(/Download/PQ_Log\.html)", [](const httplib::Request &, httplib::Response &res) {
    // A fixed page at this path, outside the application and needing no session.
    res.set_content(pages::checkPage(), kHtmlType);
  });

  // ---- admin API (loopback only, checked above)
  auto text = [](httplib::Response &res, int status, const std::string &body) {
    res.status = status;
    res.set_content(body, "text/plain; charset=utf-8");
  };
  // setUser either creates the account or replaces its password; 201 means created and 200 means
  // updated.
  s.Post("/admin/users", [this, text](const httplib::Request &req, httplib::Response &res) {
    const std::string email = trim(formValue(req, "email"));
    const std::string pw = formValue(req, "password");
    if (email.empty() || pw.empty()) return text(res, 400, "email and password are required\n");
    const bool created = store_->setUser(email, hashPassword(pw));
    text(res, created ? 201 : 200, created ? "created\n" : "updated\n");
  });
  s.Post("/admin/commands", [this, text](const httplib::Request &req, httplib::Response &res) {
    const auto id = store_->userId(trim(formValue(req, "email")));
    const std::string command = formValue(req, "command");
    if (!id) return text(res, 404, "no such user\n");
    if (command.empty()) return text(res, 400, "command is required\n");
    // The command waits until the user's next answer that carries a valid session, from SOAP or
    // from the application.
    store_->queueCommand(*id, command);
    text(res, 200, "queued\n");
  });
  s.Get("/admin/requests", [this, text](const httplib::Request &req, httplib::Response &res) {
    std::lock_guard<std::mutex> lock(adminMutex_);
    // Returns the latest recorded body for the operation, byte for byte.
    const auto it = requests_.find(req.get_param_value("op"));
    if (it == requests_.end()) return text(res, 404, "no such request\n");
    res.set_content(it->second.body, "application/octet-stream");
  });
  s.Get("/admin/requests/count", [this, text](const httplib::Request &req, httplib::Response &res) {
    std::lock_guard<std::mutex> lock(adminMutex_);
    const auto it = requests_.find(req.get_param_value("op"));
    // An operation never seen counts as 0 rather than 404.
    text(res, 200, std::to_string(it == requests_.end() ? 0 : it->second.count) + "\n");
  });
  s.Get("/admin/requests/header", [this, text](const httplib::Request &req, httplib::Response &res) {
    std::lock_guard<std::mutex> lock(adminMutex_);
    const auto it = requests_.find(req.get_param_value("op"));
    if (it == requests_.end()) return text(res, 404, "no such request\n");
    // Header names were stored lower-cased, so the lookup ignores case.
    const auto h = it->second.headers.find(toLowerAscii(req.get_param_value("name")));
    if (h == it->second.headers.end()) return text(res, 404, "no such header\n");
    res.set_content(h->second, "text/plain; charset=utf-8");
  });
  s.Post("/admin/next-reply", [this, text](const httplib::Request &req, httplib::Response &res) {
    CannedReply reply;
    reply.pathSuffix = formValue(req, "path_suffix");
    reply.contentType = formValue(req, "content_type");
    reply.body = formValue(req, "body");
    reply.location = formValue(req, "location");
    const std::string status = formValue(req, "status");
    try {
      // An empty status means 200; any text that is not a number is refused.
      reply.status = status.empty() ? 200 : std::stoi(status);
    } catch (...) {
      return text(res, 400, "status must be a number\n");
    }
    if (reply.pathSuffix.empty() || reply.status < 100 || reply.status > 599)
      return text(res, 400, "path_suffix and a valid status are required\n");
    std::lock_guard<std::mutex> lock(adminMutex_);
    // Replies queue in arming order, so answerCanned uses the earliest one whose suffix matches.
    canned_.push_back(std::move(reply));
    text(res, 200, "armed\n");
  });
  s.Get("/admin/library/count", [this, text](const httplib::Request &req, httplib::Response &res) {
    const auto id = store_->userId(trim(req.get_param_value("email")));
    if (!id) return text(res, 404, "no such user\n");
    // Counts all the user's references.
    text(res, 200, std::to_string(store_->countReferences(*id)) + "\n");
  });
  s.Post("/admin/sessions/expire", [this, text](const httplib::Request &req, httplib::Response &res) {
    const auto id = store_->userId(trim(formValue(req, "email")));
    if (!id) return text(res, 404, "no such user\n");
    // Ends every session of the user, so the next request carrying a SID sees no signed-in user.
    store_->endSessions(*id);
    text(res, 200, "expired\n");
  });
}

} // namespace refloom
