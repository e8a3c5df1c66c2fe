// Every statement is prepared with bound parameters; multi-row writes run in
// one transaction so a failed import leaves the library as it was.
#include "Store.h"

#include <sqlite3.h>

#include <stdexcept>

#include "Password.h"

namespace refloom {

namespace {

// Owns one prepared statement for its whole life and finalizes it in the destructor, which is why
// copying is deleted. Prepare and step failures throw std::runtime_error carrying SQLite's
// message, so callers never check return codes.
class Stmt {
public:
  Stmt(sqlite3 *db, const char *sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db));
  }
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt(const Stmt &) = delete;
  Stmt &operator=(const Stmt &) = delete;

  Stmt &bind(int i, const std::string &v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so temporaries such as the result
    // of joinAuthors(...) may be destroyed before step(). Passing the explicit size keeps embedded
    // NUL bytes.
    sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt &bind(int i, int64_t v) {
    sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  Stmt &bindNull(int i) {
    sqlite3_bind_null(st_, i);
    return *this;
  }
  // True while a row is available.
  bool step() {
    // Any result other than ROW or DONE throws, including SQLITE_BUSY once the busy timeout set in
    // the constructor has run out.
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db_));
  }
  std::string text(int col) {
    // A NULL column gives a null pointer, which becomes an empty string. This is how a reference
    // stored with a NULL capture_id reads back with captureId "". The byte count is read after the
    // text pointer so it describes the same UTF-8 value.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st_, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_, col))) : std::string();
  }
  int64_t integer(int col) { return sqlite3_column_int64(st_, col); }
  // sqlite3_changes reports the rows touched by the connection's most recent INSERT, UPDATE or
  // DELETE, not by this statement as such. Callers read it right after their own step() while
  // mutex_ is still held.
  int changes() { return sqlite3_changes(db_); }
  // Clearing the bindings as well as resetting means each reuse in insertReferences starts from
  // all-NULL parameters, so no value is left over from the previous row.
  void reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }

private:
  sqlite3 *db_;
  sqlite3_stmt *st_ = nullptr;
};

// Scoped transaction. BEGIN IMMEDIATE takes SQLite's write lock at the start, so another
// connection (such as the command-line tools) is waited for through the busy timeout before any
// statement of the transaction runs.
class Transaction {
public:
  explicit Transaction(sqlite3 *db) : db_(db) { run("BEGIN IMMEDIATE"); }
  // Any exception thrown between construction and commit() unwinds through here, and the
  // transaction is rolled back. This is what makes multi-row writes all-or-nothing.
  ~Transaction() {
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void commit() {
    run("COMMIT");
    // done_ is set only after COMMIT has succeeded. If COMMIT throws, the destructor still issues
    // ROLLBACK.
    done_ = true;
  }

private:
  void run(const char *sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("database: ") + sqlite3_errmsg(db_));
  }
  sqlite3 *db_;
  bool done_ = false;
};

// Stores the author list as one newline-separated column. For example {"Doe, J", "Roe, R"} becomes
// "Doe, J\nRoe, R"; splitAuthors reverses this.
std::string joinAuthors(const std::vector<std::string> &authors) {
  std::string out;
  for (const auto &a : authors) {
    if (!out.empty()) out += '\n';
    out += a;
  }
  return out;
}

// An empty string gives an empty vector, and empty pieces are dropped, so "A\n\nB" gives {"A",
// "B"}. The loop ends at the last piece, when find returns npos.
std::vector<std::string> splitAuthors(const std::string &joined) {
  std::vector<std::string> out;
  size_t b = 0;
  while (b <= joined.size() && !joined.empty()) {
    const size_t e = joined.find('\n', b);
    const std::string a = joined.substr(b, e == std::string::npos ? std::string::npos : e - b);
    if (!a.empty()) out.push_back(a);
    if (e == std::string::npos) break;
    b = e + 1;
  }
  return out;
}

// Every statement uses IF NOT EXISTS, so the schema runs on each open without harm. The ON DELETE
// CASCADE clauses act only because the constructor turns foreign_keys on. COLLATE NOCASE makes
// both the UNIQUE check and the email lookups ignore ASCII case.
const char *kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users(
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  password_hash TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sessions(
  sid TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  expires INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS commands(
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  command TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS captures(
  id TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  url TEXT NOT NULL,
  title TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS refs(
  id INTEGER PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  capture_id TEXT,
  type TEXT, title TEXT, authors TEXT, year TEXT, journal TEXT, volume TEXT,
  issue TEXT, pages TEXT, doi TEXT, url TEXT, publisher TEXT, abstract TEXT);
CREATE INDEX IF NOT EXISTS refs_by_user ON refs(user_id, capture_id);
)sql";

} // namespace

// SQLITE_OPEN_FULLMUTEX puts the connection in serialized mode. The member mutex_ additionally
// keeps each method's multi-statement sequence from interleaving with another thread's.
Store::Store(const std::string &path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    // sqlite3_open_v2 can return a handle even when it fails, so the message is read from it and
    // the handle is closed. A null handle means SQLite could not allocate one.
    const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw std::runtime_error("cannot open database " + path + ": " + msg);
  }
  // The command-line tools write while the server runs.
  sqlite3_busy_timeout(db_, 5000);
  // WAL lets readers continue while another connection writes, which matters because the tools
  // open the same file.
  exec("PRAGMA journal_mode=WAL");
  // foreign_keys is a per-connection setting and is off by default in SQLite. Without it the
  // cascading deletes in the schema do nothing.
  exec("PRAGMA foreign_keys=ON");
  exec("PRAGMA synchronous=NORMAL");
  exec(kSchema);
}

Store::~Store() { sqlite3_close(db_); }

// sqlite3_exec runs every statement in the string, which kSchema needs; Stmt would prepare only
// the first. The error text SQLite allocates is freed before throwing.
void Store::exec(const char *sql) {
  char *err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown error";
    sqlite3_free(err);
    throw std::runtime_error("database: " + msg);
  }
}

// Tries an UPDATE first and inserts only when no row matched. The transaction keeps the two steps
// atomic, so concurrent calls cannot both insert. Returns true only when the account was created.
bool Store::setUser(const std::string &email, const std::string &hash) {
  std::lock_guard<std::mutex> lock(mutex_);
  Transaction tx(db_);
  Stmt upd(db_, "UPDATE users SET password_hash=?1 WHERE email=?2");
  upd.bind(1, hash).bind(2, email).step();
  const bool existed = upd.changes() > 0;
  // The temporary Stmt is finalized at the end of this full expression, before commit().
  if (!existed) Stmt(db_, "INSERT INTO users(email, password_hash) VALUES(?1, ?2)").bind(1, email).bind(2, hash).step();
  tx.commit();
  return !existed;
}

// Relies on the UNIQUE email constraint. An existing account (matched case-insensitively) keeps
// its password hash, changes() stays 0, and the result is false.
bool Store::addUserIfNew(const std::string &email, const std::string &hash) {
  std::lock_guard<std::mutex> lock(mutex_);
  Stmt ins(db_, "INSERT OR IGNORE INTO users(email, password_hash) VALUES(?1, ?2)");
  ins.bind(1, email).bind(2, hash).step();
  return ins.changes() > 0;
}

std::optional<int64_t> Store::userId(const std::string &email) {
  std::lock_guard<std::mutex> lock(mutex_);
  Stmt q(db_, "SELECT id FROM users WHERE email=?1");
  if (q.bind(1, email).step()) return q.integer(0);
  return std::nullopt;
}

std::optional<std::string> Store::passwordHash(const std::string &email) {
  std::lock_guard<std::mutex> lock(mutex_);
  Stmt q(db_, "SELECT password_hash FROM users WHERE email=?1");
  if (q.bind(1, email).step()) return q.text(0);
  return std::nullopt;
}

std::string Store::userEmail(int64_t userId) {
  std::lock_guard<std::mutex> lock(mutex_);
  Stmt q(db_, "SELECT email FROM users WHERE id=?1");
  return q.bind(1, userId).step() ? q.text(0) : std::string();
}

// The token is generated before locking, to keep the lock short. Each new session also deletes
// every user's expired sessions. With now=1000 and ttl=3600 the row expires at 4600.
std::string Store::createSession(int64_t userId, int64_t now, int64_t ttl) {
  const std::string sid = randomToken(24);
  std::lock_guard<std::mutex> lock(mutex_);
  Stmt(db_, "DELETE FROM sessions WHERE expires<=?1").bind(1, now).step();
  Stmt(db_, "INSERT INTO sessions(sid, user_id, expires) VALUES(?1, ?2, ?3)")
      .bind(1, sid).bind(2, userId).bind(3, now + ttl).step();
  return sid;
}

// Sliding expiry: a live session is pushed to now+ttl on each use. The test expires>now treats a
// session whose expiry equals now as dead, matching the <= used when purging. An empty sid returns
// nullopt without touching the database.
std::optional<int64_t> Store::touchSession(const std::string &sid, int64_t now, int64_t ttl) {
  if (sid.empty()) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  Stmt q(db_, "SELECT user_id FROM sessions WHERE sid=?1 AND expires>?2");
  if (!q.bind(1, sid).bind(2, now).step()) return std::nullopt;
  const int64_t user = q.integer(0);
  Stmt(db_, "UPDATE sessions SET expires=?1 WHERE sid=?2").bind(1, now + ttl).bind(2, sid).step();
  return user;
}

void Store::endSessions(int64_t userId) {
  std::lock_guard<std::mutex> lock(mutex_);
  Stmt(db_, "DELETE FROM sessions WHERE user_id=?1").bind(1, userId).step();
}

void Store::endSession(const std::string &sid) {
  std::lock_guard<std::mutex> lock(mutex_);
  Stmt(db_, "DELETE FROM sessions WHERE sid=?1").bind(1, sid).step();
}

void Store::queueCommand(int64_t userId, const std::string &command) {
  std::lock_guard<std::mutex> lock(mutex_);
  Stmt(db_, "INSERT INTO commands(user_id, command) VALUES(?1, ?2)").bind(1, userId).bind(2, command).step();
}

// The peek avoids opening a write transaction when the queue is empty. Reading and deleting happen
// inside one IMMEDIATE transaction, so no command queued by another connection can arrive between
// the SELECT and the DELETE and be deleted unread.
std::vector<std::string> Store::takeCommands(int64_t userId) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  {
    Stmt peek(db_, "SELECT 1 FROM commands WHERE user_id=?1 LIMIT 1");
    if (!peek.bind(1, userId).step()) return out;
  }
  Transaction tx(db_);
  Stmt q(db_, "SELECT command FROM commands WHERE user_id=?1 ORDER BY id");
  q.bind(1, userId);
  while (q.step()) out.push_back(q.text(0));
  Stmt(db_, "DELETE FROM commands WHERE user_id=?1").bind(1, userId).step();
  tx.commit();
  return out;
}

// Takes neither the lock nor a transaction itself: both callers hold mutex_ and an open
// Transaction. Any failed step throws, so reaching the end means every row was inserted, and
// refs.size() is the count. An empty captureId is stored as NULL.
size_t Store::insertReferences(int64_t userId, const std::vector<Reference> &refs, const std::string &captureId) {
  Stmt one(db_,
           "INSERT INTO refs(user_id, capture_id, type, title, authors, year, journal, volume, issue, pages, "
           "doi, url, publisher, abstract) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14)");
  for (const Reference &r : refs) {
    one.reset();
    one.bind(1, userId);
    if (captureId.empty()) one.bindNull(2);
    else one.bind(2, captureId);
    one.bind(3, r.type).bind(4, r.title).bind(5, joinAuthors(r.authors)).bind(6, r.year).bind(7, r.journal)
        .bind(8, r.volume).bind(9, r.issue).bind(10, r.pages).bind(11, r.doi).bind(12, r.url)
        .bind(13, r.publisher).bind(14, r.abstractText).step();
  }
  return refs.size();
}

// If a row fails partway, the Transaction destructor rolls back the rows already inserted.
size_t Store::addReferences(int64_t userId, const std::vector<Reference> &refs, const std::string &captureId) {
  std::lock_guard<std::mutex> lock(mutex_);
  Transaction tx(db_);
  const size_t n = insertReferences(userId, refs, captureId);
  tx.commit();
  return n;
}

// The capture row and its references commit together. The id comes from randomToken and is
// generated before the lock is taken.
std::string Store::createCapture(int64_t userId, const std::string &url, const std::string &title,
                                 const std::vector<Reference> &refs) {
  const std::string id = randomToken(12);
  std::lock_guard<std::mutex> lock(mutex_);
  Transaction tx(db_);
  Stmt(db_, "INSERT INTO captures(id, user_id, url, title) VALUES(?1, ?2, ?3, ?4)")
      .bind(1, id).bind(2, userId).bind(3, url).bind(4, title).step();
  insertReferences(userId, refs, id);
  tx.commit();
  return id;
}

// Filtering on user_id makes another user's capture id look absent.
std::optional<Capture> Store::capture(int64_t userId, const std::string &captureId) {
  std::lock_guard<std::mutex> lock(mutex_);
  Stmt q(db_, "SELECT id, url, title FROM captures WHERE id=?1 AND user_id=?2");
  if (!q.bind(1, captureId).bind(2, userId).step()) return std::nullopt;
  return Capture{q.text(0), q.text(1), q.text(2)};
}

// COUNT(*) always yields one row; the 0 fallback covers only a step that returns no row.
int64_t Store::countReferences(int64_t userId) {
  std::lock_guard<std::mutex> lock(mutex_);
  Stmt q(db_, "SELECT COUNT(*) FROM refs WHERE user_id=?1");
  return q.bind(1, userId).step() ? q.integer(0) : 0;
}

// An empty captureId selects all the user's references, with or without a capture. Otherwise only
// that capture's references are selected. ORDER BY id returns them in insertion order.
std::vector<StoredReference> Store::references(int64_t userId, const std::string &captureId) {
  std::lock_guard<std::mutex> lock(mutex_);
  Stmt q(db_, captureId.empty()
                  ? "SELECT id, capture_id, type, title, authors, year, journal, volume, issue, pages, doi, url, "
                    "publisher, abstract FROM refs WHERE user_id=?1 ORDER BY id"
                  : "SELECT id, capture_id, type, title, authors, year, journal, volume, issue, pages, doi, url, "
                    "publisher, abstract FROM refs WHERE user_id=?1 AND capture_id=?2 ORDER BY id");
  q.bind(1, userId);
  if (!captureId.empty()) q.bind(2, captureId);
  std::vector<StoredReference> out;
  while (q.step()) {
    StoredReference s;
    s.id = q.integer(0);
    s.captureId = q.text(1);
    Reference &r = s.ref;
    r.type = q.text(2);
    r.title = q.text(3);
    r.authors = splitAuthors(q.text(4));
    r.year = q.text(5);
    r.journal = q.text(6);
    r.volume = q.text(7);
    r.issue = q.text(8);
    r.pages = q.text(9);
    r.doi = q.text(10);
    r.url = q.text(11);
    r.publisher = q.text(12);
    r.abstractText = q.text(13);
    out.push_back(std::move(s));
  }
  return out;
}

// user_id in the WHERE clause makes the call return false for a reference that is absent or owned
// by someone else. SQLite counts matched rows, so rewriting identical values still returns true.
bool Store::updateReference(int64_t userId, int64_t refId, const Reference &r) {
  std::lock_guard<std::mutex> lock(mutex_);
  Stmt u(db_,
         "UPDATE refs SET type=?1, title=?2, authors=?3, year=?4, journal=?5, volume=?6, issue=?7, pages=?8, "
         "doi=?9, url=?10, publisher=?11, abstract=?12 WHERE id=?13 AND user_id=?14");
  u.bind(1, r.type).bind(2, r.title).bind(3, joinAuthors(r.authors)).bind(4, r.year).bind(5, r.journal)
      .bind(6, r.volume).bind(7, r.issue).bind(8, r.pages).bind(9, r.doi).bind(10, r.url).bind(11, r.publisher)
      .bind(12, r.abstractText).bind(13, refId).bind(14, userId).step();
  return u.changes() > 0;
}

// As in updateReference, false means the id does not exist for this user.
bool Store::deleteReference(int64_t userId, int64_t refId) {
  std::lock_guard<std::mutex> lock(mutex_);
  Stmt d(db_, "DELETE FROM refs WHERE id=?1 AND user_id=?2");
  d.bind(1, refId).bind(2, userId).step();
  return d.changes() > 0;
}

} // namespace refloom
