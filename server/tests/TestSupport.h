// Shared pieces of the server tests: an in-process server on a free loopback
// port with a clock the test moves, envelopes in both clients' forms, and
// the plug-in's rule for reading answers.
#pragma once

#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ExportHelperText.h"
#include "LibraryServer.h"

namespace refloom::test {

// Where the shared fixtures are; empty when they are not there.
std::string fixturesDir();
bool readFile(const std::string &path, std::string &out);

// Export helper envelope: namespace urn:…, named parameters.
std::string exportHelperEnvelope(const std::string &op,
                                 const std::vector<std::pair<std::string, std::string>> &namedEscapedParams);
// Plug-in envelope: namespace /refloomweb/…, every parameter "param", "5.0" first.
std::string plugInEnvelope(const std::string &op, const std::vector<std::string> &params);

// What the plug-in takes from an answer: the texts of the child nodes of
// the children of the body's first element. Empty on a fault.
std::vector<std::string> plugInValues(const std::string &answer);
// The faultcode text, or empty.
std::string faultCode(const std::string &answer);
// The text of a named result element, or "<missing>".
std::string resultText(const std::string &answer, const std::string &element);

class ServerFixture {
public:
  explicit ServerFixture(int64_t ttl = 600);
  ~ServerFixture();

  LibraryServer &server() { return *server_; }
  httplib::Client client() const;
  std::string address() const;  // "http://127.0.0.1:PORT/"
  int port() const;
  void advanceClock(int64_t seconds) { clock_ += seconds; }

  // Creates an account and signs in through the sign-in address; gives the
  // Cookie header value carrying the session.
  std::string signIn(const std::string &email = "reader@example.org", const std::string &password = "s3cret!");
  httplib::Result soap(const std::string &path, const std::string &action, const std::string &body,
                       const std::string &cookie);
  httplib::Result exportHelperCall(const std::string &op, const std::string &body, const std::string &cookie);
  httplib::Result plugInCall(const std::string &op, const std::string &body, const std::string &cookie);
  int64_t libraryCount(const std::string &email = "reader@example.org");

private:
  std::string dir_;
  std::shared_ptr<std::atomic<int64_t>> clockValue_;
  std::atomic<int64_t> &clock_;
  std::unique_ptr<LibraryServer> server_;
  std::thread listener_;
  int port_ = -1;
};

// Cookies set by a response, name -> value.
std::vector<std::pair<std::string, std::string>> setCookies(const httplib::Result &res);
std::string setCookieValue(const httplib::Result &res, const std::string &name);

// Sends raw bytes and reads the answer until the server closes: headers exactly
// as they went over the wire.
std::string rawHttp(int port, const std::string &request);

} // namespace refloom::test
