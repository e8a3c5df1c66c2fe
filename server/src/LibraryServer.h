// The reference web library: one HTTP listener carrying the SOAP service, the
// web application's pages, the check page and a loopback-only admin API that
// integration tests drive the server with.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Store.h"

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace refloom {

struct ServerOptions {
  std::string dataDir;
  int64_t sessionTtlSeconds = 3600;
  // Bodies are capped before they are read; the escaping of the clients can
  // make a body several times the size of the file inside it.
  size_t maxBodyBytes = 16 * 1024 * 1024;
  // Largest file content taken by DirectImport or RisImport, after decoding.
  size_t maxContentBytes = 4 * 1024 * 1024;
  bool quiet = true;
  // Seconds since the epoch; replaceable so tests can move time on.
  std::function<int64_t()> clock;
};

class LibraryServer {
public:
  explicit LibraryServer(ServerOptions options);
  ~LibraryServer();

  // Binds the listener; port 0 picks a free port. Gives the port, or -1.
  int bind(const std::string &host, int port);
  // Serves until stop(); call after bind().
  bool run();
  void stop();

  Store &store() { return *store_; }

private:
  struct CannedReply {
    std::string pathSuffix;
    int status = 200;
    std::string contentType;
    std::string body;
    std::string location;  // sent as the Location header when given (redirections)
  };
  struct RequestRecord {
    size_t count = 0;
    std::string body;
    std::multimap<std::string, std::string> headers;
  };

  void installRoutes();
  void handleSoap(const httplib::Request &req, httplib::Response &res);
  void handleApp(const httplib::Request &req, httplib::Response &res);
  void recordSoapRequest(const httplib::Request &req);
  // Takes the first armed reply whose suffix ends the path and writes it.
  bool answerCanned(const httplib::Request &req, httplib::Response &res);
  bool fromLoopback(const httplib::Request &req) const;
  std::optional<int64_t> sessionUser(const httplib::Request &req);
  void deliverCommands(int64_t userId, httplib::Response &res);
  std::string serverAddress(const httplib::Request &req) const;
  std::string applicationUrl(const httplib::Request &req) const;
  int64_t now() const;

  ServerOptions options_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<httplib::Server> http_;
  std::string boundHost_;
  int boundPort_ = -1;

  std::mutex adminMutex_;
  std::map<std::string, RequestRecord> requests_;
  std::vector<CannedReply> canned_;
};

} // namespace refloom
