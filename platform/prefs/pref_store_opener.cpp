#include "platform/prefs/pref_store_opener.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/core/log.h"
#include "platform/prefs/pref_store.h"
#include "platform/prefs/wal_header.h"

namespace morva {

std::string SqliteMessage(sqlite3* db, int rc) {
  const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return message != nullptr ? message : sqlite3_errstr(rc);
}

namespace {

// How long a write waits for another connection (a second game process, a
// backup tool) to let go of the file before it counts as failed.
constexpr int kBusyTimeoutMs = 1000;

// Opening is tried again for this long when it failed only because another
// connection had the file locked. Some lock conflicts (two connections both
// waiting to write) are reported at once instead of being waited for.
constexpr auto kOpenRetryTime = std::chrono::milliseconds(kBusyTimeoutMs);
constexpr int kOpenRetryPauseMs = 10;

// `value` has no declared type, so SQLite keeps each value exactly as it was
// bound: an integer stays an integer and the text "12" stays text. That
// dynamic type is the kind of the key. Several games may create the store at
// once: whoever comes second finds the table made.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID";

// The store's files besides the database itself. A rollback journal is moved
// with them: left behind, it would be replayed into the fresh database.
constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

enum class Access {
  kReadWrite,
  kReadOnly,   // needs the -shm file to exist or to be creatable
  kImmutable,  // reads the database file alone, ignoring any -wal file
};

enum class Outcome {
  kOk,           // the database is open and its values are loaded
  kCorrupt,      // the file is not a usable store; moving it aside may help
  kCannotWrite,  // the values are loaded but the file cannot be written
  kUnavailable,  // the file cannot be used now (locked, disk, permissions)
};

struct Attempt {
  Outcome outcome = Outcome::kOk;
  std::string reason;
  bool busy = false;  // failed only because another connection held a lock
};

bool IsBusy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

// Errors that mean the bytes on disk are not a database we can trust, as
// opposed to a database we cannot reach right now. SQLITE_ERROR while reading
// the schema is what a schema SQLite cannot parse looks like.
bool IsCorruption(int rc) {
  switch (rc & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    case SQLITE_ERROR:
      return true;
    default:
      return false;
  }
}

Attempt Failure(sqlite3* db, int rc) {
  return {IsCorruption(rc) ? Outcome::kCorrupt : Outcome::kUnavailable, SqliteMessage(db, rc), IsBusy(rc)};
}

Attempt CannotWrite(sqlite3* db, int rc) {
  return {Outcome::kCannotWrite, SqliteMessage(db, rc), IsBusy(rc)};
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Steps once; true while a row is available. After the last row, rc() is
  // SQLITE_OK if the statement ran to completion and the error otherwise.
  bool Next() {
    if (rc_ != SQLITE_OK && rc_ != SQLITE_ROW) return false;
    int rc = sqlite3_step(stmt_);
    rc_ = rc == SQLITE_ROW ? SQLITE_ROW : (rc == SQLITE_DONE ? SQLITE_OK : rc);
    return rc_ == SQLITE_ROW;
  }
  int rc() const { return rc_; }
  sqlite3_stmt* get() const { return stmt_; }
  std::string Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text != nullptr ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                           : std::string();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_OK;
};

int Execute(sqlite3* db, const char* sql) {
  Statement s(db, sql);
  while (s.Next()) {
  }
  return s.rc();
}

// A "file:" URI for `path`, for opening with URI parameters.
std::string FileUri(const std::filesystem::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (unsigned char c : path.string()) {
    if (c == '%' || c == '?' || c == '#' || c < 0x21 || c > 0x7e) {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xf];
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri;
}

bool Exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::filesystem::path WithSuffix(const std::filesystem::path& path, std::string_view suffix) {
  std::filesystem::path result = path;
  result += std::string(suffix);
  return result;
}

// A free name for a damaged copy of `path`: "<path>.corrupt-<unix seconds>",
// with "-<n>" after the seconds if that name is taken.
std::filesystem::path AsideName(const std::filesystem::path& path) {
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  std::string stem = ".corrupt-" + std::to_string(seconds);
  std::filesystem::path aside = WithSuffix(path, stem);
  for (int n = 1; Exists(aside) && n < 1000; ++n) aside = WithSuffix(path, stem + "-" + std::to_string(n));
  return aside;
}

// Checks what SQLite cannot tell apart from "cannot create": the path is a
// directory or another non-file, or a file we are not allowed to read.
Attempt CheckFileItself(const std::filesystem::path& file) {
  std::error_code ec;
  auto status = std::filesystem::status(file, ec);
  if (ec || !std::filesystem::exists(status)) return {};
  if (std::filesystem::is_directory(status)) return {Outcome::kCorrupt, "it is a directory"};
  if (!std::filesystem::is_regular_file(status)) {
    return {Outcome::kCorrupt, "it is not a regular file"};
  }
  int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    if (error == EACCES || error == EPERM) {
      return {Outcome::kCorrupt, std::string("it cannot be read: ") + std::strerror(error)};
    }
    return {};
  }
  ::close(fd);
  return {};
}

}  // namespace

// Opening in steps, each of which can fail in its own way. Everything that
// only reads comes first, so a file that turns out to be damaged is moved
// aside exactly as it was found.
class PrefStoreOpener {
 public:
  // PrefStore::Open's work on a store made with its file and log: the file
  // opened for use, or the fallbacks it describes, each with its log line.
  static void Open(PrefStore& store);

  explicit PrefStoreOpener(PrefStore& store) : store_(store) {}

  // Drops whatever a failed attempt left: the connection and any values.
  static void Reset(PrefStore& store) {
    store.Close();
    store.values_.clear();
  }

  // With kReadWrite, opens the store for use. The other modes only load the
  // values, for a file that cannot be written.
  Attempt Run(Access access = Access::kReadWrite) {
    Attempt attempt = CheckFileItself(store_.file_);
    if (attempt.outcome != Outcome::kOk) return attempt;
    sqlite3* db = nullptr;
    if ((attempt = Connect(access, db)).outcome != Outcome::kOk) return attempt;
    bool hasTable = false;
    if ((attempt = ReadValues(db, hasTable)).outcome != Outcome::kOk) return attempt;
    if (access != Access::kReadWrite) return {Outcome::kCannotWrite, "opened read-only"};
    if (sqlite3_db_readonly(db, "main") == 1) return {Outcome::kCannotWrite, "it is read-only"};
    // Any failure from here on is about writing, not about what the file holds.
    if ((attempt = MakeWritable(db, hasTable)).outcome != Outcome::kOk) return attempt;
    attempt = Prepare(db);
    if (attempt.outcome != Outcome::kOk) return {Outcome::kCannotWrite, attempt.reason};
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, static_cast<int*>(nullptr));
    return {};
  }

 private:
  // Opens the connection (kept in the store, so Reset closes it).
  Attempt Connect(Access access, sqlite3*& db) {
    int rc = SQLITE_OK;
    if (access == Access::kReadWrite) {
      rc = sqlite3_open_v2(store_.file_.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    } else {
      std::string uri = FileUri(store_.file_);
      if (access == Access::kImmutable) uri += "?immutable=1";
      rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                           nullptr);
    }
    store_.db_ = db;
    if (rc != SQLITE_OK) {
      // Failing to open an existing file is not corruption: CheckFileItself
      // has ruled out what moving aside could fix.
      return {Outcome::kUnavailable, SqliteMessage(db, rc), IsBusy(rc)};
    }
    // A damaged database must not be checkpointed into when it is closed;
    // this is switched back once the file has passed every check.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, static_cast<int*>(nullptr));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return {};
  }

  // Checks what the file holds and loads its values, if it has the table.
  Attempt ReadValues(sqlite3* db, bool& hasTable) {
    Attempt attempt = QuickCheck(db);
    if (attempt.outcome != Outcome::kOk) return attempt;
    attempt = CheckShape(db, hasTable);
    if (attempt.outcome != Outcome::kOk || !hasTable) return attempt;
    return LoadValues(db);
  }

  // The journal set to WAL, the WAL looked at under the write lock, and the
  // table made if the file had none.
  Attempt MakeWritable(sqlite3* db, bool hasTable) {
    int rc = SQLITE_OK;
    if ((rc = Execute(db, "PRAGMA journal_mode=WAL")) != SQLITE_OK ||
        (rc = Execute(db, "PRAGMA synchronous=NORMAL")) != SQLITE_OK) {
      return CannotWrite(db, rc);
    }
    // The write lock: another process creating the store right now is waited
    // for, and nobody can be writing the WAL while its header is looked at. A
    // store that has its table is usable without it, so then the lock is only
    // tried: a program holding it must not keep the game from its file, and
    // the WAL is looked at on a later start.
    if (hasTable) sqlite3_busy_timeout(db, 0);
    rc = Execute(db, "BEGIN IMMEDIATE");
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    if (rc != SQLITE_OK && !(hasTable && IsBusy(rc))) return CannotWrite(db, rc);
    bool walDamaged = false;
    if (rc == SQLITE_OK) {
      walDamaged = CheckWal();
      if (!hasTable) {
        if ((rc = Execute(db, kCreateTable)) != SQLITE_OK) return CannotWrite(db, rc);
        // Another process may have made the table since it was looked for,
        // and written to it.
        Attempt attempt = CheckShape(db, hasTable);
        if (attempt.outcome == Outcome::kOk) attempt = LoadValues(db);
        if (attempt.outcome != Outcome::kOk) return attempt;
      }
      if ((rc = Execute(db, "COMMIT")) != SQLITE_OK) return CannotWrite(db, rc);
    }
    // SQLite overwrites an ignored WAL only with its next commit; emptying it
    // now keeps the damaged bytes from being reported again.
    if (walDamaged) Execute(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    return {};
  }

  // Called with the write lock held. A WAL whose header SQLite rejects was
  // ignored when the values were read, and its changes are lost; the bytes
  // are copied aside and the loss is logged, once per store. Returns true if
  // the WAL is damaged.
  bool CheckWal() {
    const std::filesystem::path wal = WithSuffix(store_.file_, "-wal");
    WalCheck check = CheckWalFile(wal);
    if (check.state != WalState::kDamaged) return false;
    if (store_.walChecked_) return true;
    store_.walChecked_ = true;
    std::filesystem::path copy = AsideName(wal);
    std::error_code ec;
    std::filesystem::copy_file(wal, copy, ec);
    store_.log_.Write(
        "prefs: " + wal.string() + " is a damaged write-ahead log (" + std::to_string(check.size) +
        " bytes, a header SQLite does not accept); the changes in it are discarded" +
        (ec ? " and it could not be copied (" + ec.message() + ")" : "; a copy is at " + copy.string()));
    return true;
  }

  static Attempt QuickCheck(sqlite3* db) {
    Statement check(db, "PRAGMA quick_check");
    std::string first;
    bool ok = false;
    while (check.Next()) {
      std::string line = check.Text(0);
      if (first.empty()) {
        first = line;
        ok = line == "ok";
      }
    }
    if (check.rc() != SQLITE_OK) return Failure(db, check.rc());
    if (!ok) return {Outcome::kCorrupt, "quick_check: " + first};
    return {};
  }

  // The table must be exactly what kCreateTable makes; in particular `value`
  // must have no type affinity, or SQLite would turn the text "12" into 12.
  static Attempt CheckShape(sqlite3* db, bool& hasTable) {
    Statement kind(db, "SELECT type FROM sqlite_master WHERE name = 'prefs'");
    std::string type;
    if (kind.Next()) type = kind.Text(0);
    while (kind.Next()) {
    }
    if (kind.rc() != SQLITE_OK) return Failure(db, kind.rc());
    hasTable = !type.empty();
    if (!hasTable) return {};
    if (type != "table") return {Outcome::kCorrupt, "prefs is a " + type + ", not a table"};

    Statement columns(db,
                      "SELECT name, upper(type), \"notnull\", pk FROM pragma_table_info('prefs') "
                      "ORDER BY cid");
    struct Column {
      std::string name, type;
      int notNull, pk;
    };
    std::vector<Column> found;
    while (columns.Next()) {
      found.push_back({columns.Text(0), columns.Text(1), sqlite3_column_int(columns.get(), 2),
                       sqlite3_column_int(columns.get(), 3)});
    }
    if (columns.rc() != SQLITE_OK) return Failure(db, columns.rc());
    const std::vector<Column> expected = {{"key", "TEXT", 1, 1}, {"value", "", 1, 0}};
    bool same = found.size() == expected.size();
    for (size_t i = 0; same && i < found.size(); ++i) {
      same = found[i].name == expected[i].name && found[i].type == expected[i].type &&
             found[i].notNull == expected[i].notNull && found[i].pk == expected[i].pk;
    }
    if (!same) return {Outcome::kCorrupt, "the prefs table has the wrong columns"};
    return {};
  }

  Attempt LoadValues(sqlite3* db) {
    Statement rows(db, "SELECT key, value FROM prefs");
    while (rows.Next()) {
      sqlite3_stmt* row = rows.get();
      if (sqlite3_column_type(row, 0) != SQLITE_TEXT) {
        return {Outcome::kCorrupt, "a key that is not text"};
      }
      std::string key = rows.Text(0);
      switch (sqlite3_column_type(row, 1)) {
        case SQLITE_INTEGER: {
          sqlite3_int64 value = sqlite3_column_int64(row, 1);
          if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
            return {Outcome::kCorrupt, "an int value out of 32-bit range"};
          }
          store_.values_.insert_or_assign(std::move(key), static_cast<int>(value));
          break;
        }
        case SQLITE_TEXT:
          store_.values_.insert_or_assign(std::move(key), rows.Text(1));
          break;
        default:
          return {Outcome::kCorrupt, "a value that is neither an int nor a string"};
      }
    }
    if (rows.rc() != SQLITE_OK) return Failure(db, rows.rc());
    return {};
  }

  Attempt Prepare(sqlite3* db) {
    struct {
      const char* sql;
      sqlite3_stmt** stmt;
    } const statements[] = {
        {"INSERT OR REPLACE INTO prefs(key, value) VALUES(?1, ?2)", &store_.setStmt_},
        {"DELETE FROM prefs WHERE key = ?1", &store_.deleteStmt_},
        {"DELETE FROM prefs", &store_.deleteAllStmt_},
        {"BEGIN IMMEDIATE", &store_.beginStmt_},
        {"COMMIT", &store_.commitStmt_},
        {"ROLLBACK", &store_.rollbackStmt_},
    };
    for (const auto& s : statements) {
      int rc = sqlite3_prepare_v3(db, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.stmt, nullptr);
      if (rc != SQLITE_OK) return {Outcome::kUnavailable, SqliteMessage(db, rc)};
    }
    return {};
  }

  // Open's steps (each logs the line of a fallback it takes).
  static bool MakeFolder(PrefStore& store);
  static Attempt RunWaitingOutLocks(PrefStore& store);
  static void StartAfresh(PrefStore& store, const std::string& reason);
  static void MemoryOnly(PrefStore& store, const std::string& what, bool keepValues);
  static void CannotWriteTo(PrefStore& store, const std::string& reason);

  PrefStore& store_;
};

namespace {

// Loads the values of a store that cannot be opened for writing (a read-only
// file or folder). Without a -wal file the database file alone holds every
// value, so it may be read as immutable, which needs no -shm file either.
bool LoadReadOnly(PrefStore& store) {
  for (Access access : {Access::kReadOnly, Access::kImmutable}) {
    if (access == Access::kImmutable && Exists(WithSuffix(store.file(), "-wal"))) break;
    if (PrefStoreOpener(store).Run(access).outcome == Outcome::kCannotWrite) return true;
    PrefStoreOpener::Reset(store);
  }
  return false;
}

// Renames the damaged file and its companions out of the way. Returns the new
// name of the database file, or an empty path with `error` set.
std::filesystem::path MoveAside(const std::filesystem::path& file, std::string& error) {
  std::filesystem::path aside = AsideName(file);
  std::error_code ec;
  std::filesystem::rename(file, aside, ec);
  if (ec) {
    error = ec.message();
    return {};
  }
  for (const char* suffix : kCompanionSuffixes) {
    auto companion = WithSuffix(file, suffix);
    if (!Exists(companion)) continue;
    std::filesystem::rename(companion, WithSuffix(aside, suffix), ec);
    // A journal left next to the fresh database would be replayed into it, so
    // one that cannot be moved must at least be gone.
    if (ec) std::filesystem::remove(companion, ec);
    if (ec) {
      error = companion.string() + ": " + ec.message();
      return {};
    }
  }
  return aside;
}

}  // namespace

void PrefStoreOpener::Open(PrefStore& store) {
  try {
    if (!MakeFolder(store)) return;
    const Attempt first = RunWaitingOutLocks(store);
    switch (first.outcome) {
      case Outcome::kOk:
        return;
      case Outcome::kCannotWrite:
        CannotWriteTo(store, first.reason);
        return;
      case Outcome::kUnavailable:
        // Writing may be what failed; the values may still be readable.
        Reset(store);
        if (Exists(store.file_) && LoadReadOnly(store)) {
          CannotWriteTo(store, first.reason);
        } else {
          MemoryOnly(store, "prefs: cannot use " + store.file_.string() + " (" + first.reason + ")", false);
        }
        return;
      case Outcome::kCorrupt:
        StartAfresh(store, first.reason);
        return;
    }
  } catch (const std::exception& e) {
    MemoryOnly(store, "prefs: cannot use " + store.file_.string() + " (" + e.what() + ")", false);
  }
}

// Every way of ending up without a usable file ends here, with one line.
void PrefStoreOpener::MemoryOnly(PrefStore& store, const std::string& what, bool keepValues) {
  store.Close();
  if (!keepValues) store.values_.clear();
  store.log_.Write(what + "; preferences are kept in memory only");
}

void PrefStoreOpener::CannotWriteTo(PrefStore& store, const std::string& reason) {
  MemoryOnly(store,
             "prefs: cannot write to " + store.file_.string() + " (" + reason + "); loaded " +
                 std::to_string(store.values_.size()) + " values",
             true);
}

bool PrefStoreOpener::MakeFolder(PrefStore& store) {
  const std::filesystem::path& file = store.file_;
  if (file.empty()) {
    MemoryOnly(store, "prefs: no file was given", false);
    return false;
  }
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) {
    MemoryOnly(store, "prefs: cannot create the folder of " + file.string() + " (" + ec.message() + ")",
               false);
    return false;
  }
  return true;
}

// A lock held by another process that is opening or writing the same file
// is waited out; the busy handler does not cover every conflict.
Attempt PrefStoreOpener::RunWaitingOutLocks(PrefStore& store) {
  Attempt attempt;
  const auto retryUntil = std::chrono::steady_clock::now() + kOpenRetryTime;
  for (;;) {
    attempt = PrefStoreOpener(store).Run();
    if (!attempt.busy || std::chrono::steady_clock::now() >= retryUntil) return attempt;
    Reset(store);
    sqlite3_sleep(kOpenRetryPauseMs);
  }
}

// The damaged file moved aside with its companions, and a fresh store made
// in its place.
void PrefStoreOpener::StartAfresh(PrefStore& store, const std::string& reason) {
  Reset(store);
  std::string error;
  std::filesystem::path aside = MoveAside(store.file_, error);
  std::string what = "prefs: " + store.file_.string() + " is not a usable store (" + reason + ")";
  if (aside.empty()) {
    MemoryOnly(store, what + " and could not be moved aside (" + error + ")", false);
    return;
  }
  what += "; moved it to " + aside.string();
  Attempt fresh = PrefStoreOpener(store).Run();
  if (fresh.outcome != Outcome::kOk) {
    MemoryOnly(store, what + " but a fresh store could not be created (" + fresh.reason + ")", false);
    return;
  }
  store.log_.Write(what + " and started a fresh one");
}

void OpenPrefStoreFile(PrefStore& store) { PrefStoreOpener::Open(store); }

}  // namespace morva
