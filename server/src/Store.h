// The server's persistent state in one SQLite file: accounts, sessions,
// queued command cookies and the users' libraries. The command-line tools open
// the same file while the server runs, so the queue and the sessions live here
// rather than in the server's memory.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "References.h"

struct sqlite3;

namespace refloom {

struct StoredReference {
  int64_t id = 0;
  std::string captureId;
  Reference ref;
};

struct Capture {
  std::string id;
  std::string url;
  std::string title;
};

class Store {
public:
  explicit Store(const std::string &databasePath);
  ~Store();
  Store(const Store &) = delete;
  Store &operator=(const Store &) = delete;

  // Creates the account or replaces its password; true when it was created.
  bool setUser(const std::string &email, const std::string &passwordHash);
  bool addUserIfNew(const std::string &email, const std::string &passwordHash);
  std::optional<int64_t> userId(const std::string &email);
  std::optional<std::string> passwordHash(const std::string &email);
  std::string userEmail(int64_t userId);

  // Sessions expire `ttlSeconds` after their last use.
  std::string createSession(int64_t userId, int64_t now, int64_t ttlSeconds);
  std::optional<int64_t> touchSession(const std::string &sid, int64_t now, int64_t ttlSeconds);
  void endSessions(int64_t userId);
  void endSession(const std::string &sid);

  void queueCommand(int64_t userId, const std::string &command);
  // Hands out the user's queued commands once, oldest first.
  std::vector<std::string> takeCommands(int64_t userId);

  // All-or-nothing: a failure stores none of the references.
  size_t addReferences(int64_t userId, const std::vector<Reference> &refs, const std::string &captureId);
  std::string createCapture(int64_t userId, const std::string &url, const std::string &title,
                            const std::vector<Reference> &refs);
  std::optional<Capture> capture(int64_t userId, const std::string &captureId);
  int64_t countReferences(int64_t userId);
  std::vector<StoredReference> references(int64_t userId, const std::string &captureId = std::string());
  bool updateReference(int64_t userId, int64_t refId, const Reference &ref);
  bool deleteReference(int64_t userId, int64_t refId);

private:
  void exec(const char *sql);
  size_t insertReferences(int64_t userId, const std::vector<Reference> &refs, const std::string &captureId);

  sqlite3 *db_ = nullptr;
  std::mutex mutex_;
};

} // namespace refloom
