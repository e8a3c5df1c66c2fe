// Command line of the reference web library server: serve, add-user and
// queue-command. The tools share the data directory's database with a
// running server.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>

#include "LibraryServer.h"
#include "Password.h"
#include "Store.h"

namespace {

// Prints the three command forms to standard error and returns 2, the status every argument error
// in this file gives, as distinct from 1 for failures while running.
int usage() {
  std::cerr << "usage:\n"
               "  refloom-server serve --data DIR [--listen 127.0.0.1:PORT] [--address-file FILE]\n"
               "                       [--session-ttl SECONDS] [--allow-remote] [--verbose]\n"
               "  refloom-server add-user --data DIR --email E --password P\n"
               "  refloom-server queue-command --data DIR --email E --command 'Status~Off'\n";
  return 2;
}

// --name value pairs and bare --flags.
bool parseOptions(int argc, char **argv, int first, std::map<std::string, std::string> &out) {
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--", 0) != 0) return false;
    a = a.substr(2);
    if (a == "allow-remote" || a == "verbose") {
      out[a] = "1";
      continue;
    }
    if (i + 1 >= argc) return false;
    out[a] = argv[++i];
  }
  return true;
}

// Creates each prefix of dir in turn with mode 0700, e.g. "a/b/c" gives mkdir of "a", "a/b", then
// "a/b/c"; a directory that already exists is accepted. A leading "/" yields an empty first
// prefix, which is skipped.
bool ensureDirectory(const std::string &dir) {
  std::string path;
  for (size_t i = 0; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') {
      if (!path.empty() && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    if (i < dir.size()) path.push_back(dir[i]);
  }
  return true;
}

// A numeric loopback address only: a name that merely starts with "127." may resolve anywhere.
bool isLoopbackHost(const std::string &host) {
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return host == "localhost";
}

bool writeAtomically(const std::string &file, const std::string &content) {
  // Content goes to FILE.tmp and is then renamed over FILE, so anything reading the address file
  // sees either no address or a whole one.
  const std::string tmp = file + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!(out << content)) return false;
  }
  return std::rename(tmp.c_str(), file.c_str()) == 0;
}

int serve(std::map<std::string, std::string> &opt) {
  std::string listen = opt.count("listen") ? opt["listen"] : "127.0.0.1:8080";
  // rfind so that an IPv6 host keeps its own colons: "[::1]:9000" gives host "[::1]", which
  // becomes "::1" once the brackets are stripped below.
  const size_t colon = listen.rfind(':');
  if (colon == std::string::npos) return usage();
  std::string host = listen.substr(0, colon);
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  int port = 0;
  try {
    port = std::stoi(listen.substr(colon + 1));
  } catch (...) {
    return usage();
  }
  // Port 0 is accepted; the printed address uses the port that bind returns, not this value.
  if (port < 0 || port > 65535) return usage();
  if (!isLoopbackHost(host) && !opt.count("allow-remote")) {
    std::cerr << "refusing to listen on " << host << " without --allow-remote\n";
    return 2;
  }

  refloom::ServerOptions options;
  options.dataDir = opt["data"];
  options.quiet = !opt.count("verbose");
  if (opt.count("session-ttl")) {
    try {
      options.sessionTtlSeconds = std::stoll(opt["session-ttl"]);
    } catch (...) {
      return usage();
    }
    // The TTL must be at least one second; a value that is not a number, or is zero, ends in
    // usage.
    if (options.sessionTtlSeconds < 1) return usage();
  }

  // Signals are taken by one thread with sigwait; every other thread,
  // including the listener's pool, keeps them blocked.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // The mask is set before the server is built and the listener thread started, because new
  // threads inherit it; otherwise SIGINT could land on another thread and end the process without
  // stop.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // Without this, a peer that closed its socket would end the process on the next write to it.
  signal(SIGPIPE, SIG_IGN);

  refloom::LibraryServer server(options);
  const int bound = server.bind(host, port);
  if (bound < 0) {
    std::cerr << "cannot listen on " << listen << "\n";
    return 1;
  }
  // An IPv6 literal needs its brackets back inside a URL.
  const std::string hostPart = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  const std::string address = "http://" + hostPart + ":" + std::to_string(bound) + "/";
  std::thread listener([&server] { server.run(); });
  if (opt.count("address-file") && !writeAtomically(opt["address-file"], address)) {
    std::cerr << "cannot write " << opt["address-file"] << "\n";
    // The listener must be stopped and joined before returning, because destroying a joinable
    // std::thread terminates the process.
    server.stop();
    listener.join();
    return 1;
  }
  std::cout << "listening on " << address << std::endl;

  int sig = 0;
  // Blocks until SIGINT or SIGTERM arrives; shutdown then runs stop, join, and exit in that order.
  sigwait(&signals, &sig);
  server.stop();
  listener.join();
  std::cout << "stopped" << std::endl;
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  std::map<std::string, std::string> opt;
  // opt["data"] inserts an empty value when the option is missing, so a missing --data fails here.
  if (!parseOptions(argc, argv, 2, opt) || opt["data"].empty()) return usage();
  try {
    if (!ensureDirectory(opt["data"])) {
      std::cerr << "cannot create " << opt["data"] << ": " << std::strerror(errno) << "\n";
      return 1;
    }
    // serve returns before the Store below is opened; only add-user and queue-command open
    // refloom.db here.
    if (command == "serve") return serve(opt);
    refloom::Store store(opt["data"] + "/refloom.db");
    if (command == "add-user") {
      if (opt["email"].empty() || opt["password"].empty()) return usage();
      // The result tells a newly created account apart from a password change on an existing one.
      const bool created = store.setUser(opt["email"], refloom::hashPassword(opt["password"]));
      std::cout << (created ? "created " : "updated ") << opt["email"] << std::endl;
      return 0;
    }
    if (command == "queue-command") {
      if (opt["email"].empty() || opt["command"].empty()) return usage();
      const auto id = store.userId(opt["email"]);
      if (!id) {
        std::cerr << "no account " << opt["email"] << "\n";
        return 1;
      }
      store.queueCommand(*id, opt["command"]);
      std::cout << "queued" << std::endl;
      return 0;
    }
  } catch (const std::exception &e) {
    std::cerr << "error: " << e.what() << "\n";
    return 1;
  }
  // An unrecognised command reaches this only after the data directory and the database have been
  // created.
  return usage();
}
