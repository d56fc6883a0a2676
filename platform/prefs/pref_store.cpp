#include "platform/prefs/pref_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "platform/core/log.h"
#include "platform/prefs/wal_header.h"

namespace morva {
namespace {

// How long a write waits for another connection (a second game process, a
// backup tool) to let go of the file before it counts as failed.
constexpr int kBusyTimeoutMs = 1000;

// Opening is tried again for this long when it failed only because another
// connection had the file locked. Some lock conflicts (two connections both
// waiting to write) are reported at once instead of being waited for.
constexpr auto kOpenRetryTime = std::chrono::milliseconds(kBusyTimeoutMs);
constexpr int kOpenRetryPauseMs = 10;

// Keys named in one log line before the rest is only counted.
constexpr size_t kKeysPerLogLine = 20;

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

std::string Describe(sqlite3* db, int rc) {
  const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return message != nullptr ? message : sqlite3_errstr(rc);
}

Attempt Failure(sqlite3* db, int rc) {
  return {IsCorruption(rc) ? Outcome::kCorrupt : Outcome::kUnavailable, Describe(db, rc), IsBusy(rc)};
}

// Runs a prepared statement that returns no rows and makes it ready to run
// again; SQLITE_OK when it ran to the end.
int StepOnce(sqlite3_stmt* stmt) {
  int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// "a, b and 3 more", for a log line.
std::string KeyList(const std::vector<std::string>& keys) {
  std::string list;
  for (size_t i = 0; i < keys.size() && i < kKeysPerLogLine; ++i) list += (i == 0 ? "" : ", ") + keys[i];
  if (keys.size() > kKeysPerLogLine)
    list += " and " + std::to_string(keys.size() - kKeysPerLogLine) + " more";
  return list;
}

Attempt CannotWrite(sqlite3* db, int rc) { return {Outcome::kCannotWrite, Describe(db, rc), IsBusy(rc)}; }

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

// Reading an empty string_view may give a null pointer, which SQLite would bind
// as NULL rather than as empty text.
int BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
  return sqlite3_bind_text(stmt, index, text.data() != nullptr ? text.data() : "",
                           static_cast<int>(text.size()), SQLITE_STATIC);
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
      return {Outcome::kUnavailable, Describe(db, rc), IsBusy(rc)};
    }
    // A damaged database must not be checkpointed into when it is closed;
    // this is switched back once the file has passed every check.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, static_cast<int*>(nullptr));
    sqlite3_busy_timeout(db, kBusyTimeoutMs);

    attempt = QuickCheck(db);
    if (attempt.outcome != Outcome::kOk) return attempt;
    bool hasTable = false;
    attempt = CheckShape(db, hasTable);
    if (attempt.outcome != Outcome::kOk) return attempt;
    if (hasTable) {
      attempt = LoadValues(db);
      if (attempt.outcome != Outcome::kOk) return attempt;
    }
    if (access != Access::kReadWrite) return {Outcome::kCannotWrite, "opened read-only"};
    if (sqlite3_db_readonly(db, "main") == 1) return {Outcome::kCannotWrite, "it is read-only"};

    // Any failure from here on is about writing, not about what the file holds.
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
        attempt = CheckShape(db, hasTable);
        if (attempt.outcome == Outcome::kOk) attempt = LoadValues(db);
        if (attempt.outcome != Outcome::kOk) return attempt;
      }
      if ((rc = Execute(db, "COMMIT")) != SQLITE_OK) return CannotWrite(db, rc);
    }
    // SQLite overwrites an ignored WAL only with its next commit; emptying it
    // now keeps the damaged bytes from being reported again.
    if (walDamaged) Execute(db, "PRAGMA wal_checkpoint(TRUNCATE)");
    attempt = Prepare(db);
    if (attempt.outcome != Outcome::kOk) return {Outcome::kCannotWrite, attempt.reason};
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, static_cast<int*>(nullptr));
    return {};
  }

 private:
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
      if (rc != SQLITE_OK) return {Outcome::kUnavailable, Describe(db, rc)};
    }
    return {};
  }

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

PrefStore::PrefStore(std::filesystem::path file, Log& log) : file_(std::move(file)), log_(log) {}

PrefStore::~PrefStore() {
  if (db_ != nullptr && !Flush()) {
    log_.Write("prefs: closed with changes not saved to " + file_.string() + " (" + saveError_ + "); keys " +
               KeyList(UnsavedKeys()));
  }
  Close();
}

void PrefStore::Close() {
  for (sqlite3_stmt** stmt :
       {&setStmt_, &deleteStmt_, &deleteAllStmt_, &beginStmt_, &commitStmt_, &rollbackStmt_}) {
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
  }
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

std::unique_ptr<PrefStore> PrefStore::InMemory(Log& log) {
  return std::unique_ptr<PrefStore>(new PrefStore({}, log));
}

std::unique_ptr<PrefStore> PrefStore::Open(const std::filesystem::path& file, Log& log) {
  std::unique_ptr<PrefStore> store(new PrefStore(file, log));
  const std::string name = file.string();
  // Every way of ending up without a usable file ends here, with one line.
  auto memoryOnly = [&](const std::string& what, bool keepValues) {
    store->Close();
    if (!keepValues) store->values_.clear();
    log.Write(what + "; preferences are kept in memory only");
  };
  auto cannotWrite = [&](const std::string& reason) {
    memoryOnly("prefs: cannot write to " + name + " (" + reason + "); loaded " +
                   std::to_string(store->values_.size()) + " values",
               true);
  };
  try {
    if (file.empty()) {
      memoryOnly("prefs: no file was given", false);
      return store;
    }
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
      memoryOnly("prefs: cannot create the folder of " + name + " (" + ec.message() + ")", false);
      return store;
    }

    // A lock held by another process that is opening or writing the same
    // file is waited out; the busy handler does not cover every conflict.
    Attempt first;
    const auto retryUntil = std::chrono::steady_clock::now() + kOpenRetryTime;
    for (;;) {
      first = PrefStoreOpener(*store).Run();
      if (!first.busy || std::chrono::steady_clock::now() >= retryUntil) break;
      PrefStoreOpener::Reset(*store);
      sqlite3_sleep(kOpenRetryPauseMs);
    }
    switch (first.outcome) {
      case Outcome::kOk:
        return store;
      case Outcome::kCannotWrite:
        cannotWrite(first.reason);
        return store;
      case Outcome::kUnavailable:
        // Writing may be what failed; the values may still be readable.
        PrefStoreOpener::Reset(*store);
        if (Exists(file) && LoadReadOnly(*store)) {
          cannotWrite(first.reason);
        } else {
          memoryOnly("prefs: cannot use " + name + " (" + first.reason + ")", false);
        }
        return store;
      case Outcome::kCorrupt:
        break;
    }

    PrefStoreOpener::Reset(*store);
    std::string error;
    std::filesystem::path aside = MoveAside(file, error);
    std::string what = "prefs: " + name + " is not a usable store (" + first.reason + ")";
    if (aside.empty()) {
      memoryOnly(what + " and could not be moved aside (" + error + ")", false);
      return store;
    }
    what += "; moved it to " + aside.string();
    Attempt fresh = PrefStoreOpener(*store).Run();
    if (fresh.outcome != Outcome::kOk) {
      memoryOnly(what + " but a fresh store could not be created (" + fresh.reason + ")", false);
      return store;
    }
    log.Write(what + " and started a fresh one");
  } catch (const std::exception& e) {
    memoryOnly("prefs: cannot use " + name + " (" + e.what() + ")", false);
  }
  return store;
}

int PrefStore::Apply(const Change& change) {
  sqlite3_stmt* stmt = deleteAllStmt_;
  switch (change.kind) {
    case Change::Kind::kSet:
      stmt = setStmt_;
      BindText(stmt, 1, change.key);
      if (const int* i = std::get_if<int>(&change.value)) {
        sqlite3_bind_int(stmt, 2, *i);
      } else {
        BindText(stmt, 2, std::get<std::string>(change.value));
      }
      break;
    case Change::Kind::kDelete:
      stmt = deleteStmt_;
      BindText(stmt, 1, change.key);
      break;
    case Change::Kind::kDeleteAll:
      break;
  }
  return StepOnce(stmt);
}

void PrefStore::Save(Change change) {
  // A change makes every waiting change to the same key pointless; a
  // DeleteAll makes all of them pointless, but the file still holds their
  // keys until it lands.
  if (change.kind == Change::Kind::kDeleteAll) {
    for (Change& waiting : pending_) {
      if (waiting.kind == Change::Kind::kDeleteAll) {
        change.keys.insert(change.keys.end(), waiting.keys.begin(), waiting.keys.end());
      } else {
        change.keys.push_back(std::move(waiting.key));
      }
    }
    std::sort(change.keys.begin(), change.keys.end());
    change.keys.erase(std::unique(change.keys.begin(), change.keys.end()), change.keys.end());
    pending_.clear();
  } else {
    std::erase_if(pending_, [&](const Change& waiting) {
      return waiting.kind != Change::Kind::kDeleteAll && waiting.key == change.key;
    });
  }
  const std::vector<std::string> waiting = writeFailing_ ? UnsavedKeys() : std::vector<std::string>();
  pending_.push_back(std::move(change));
  if (db_ != nullptr) Commit(waiting);
}

bool PrefStore::Flush() {
  if (pending_.empty()) return true;
  if (db_ == nullptr) return false;
  return Commit(UnsavedKeys());
}

bool PrefStore::Commit(const std::vector<std::string>& waitingKeys) {
  // Several changes go in one transaction, so they land together and in order.
  const bool batch = pending_.size() > 1;
  int rc = batch ? StepOnce(beginStmt_) : SQLITE_OK;
  for (size_t i = 0; rc == SQLITE_OK && i < pending_.size(); ++i) rc = Apply(pending_[i]);
  if (rc == SQLITE_OK && batch) rc = StepOnce(commitStmt_);
  if (rc != SQLITE_OK) {
    saveError_ = Describe(db_, rc);
    if (sqlite3_get_autocommit(db_) == 0) StepOnce(rollbackStmt_);
    if (!writeFailing_) {
      writeFailing_ = true;
      log_.Write("prefs: saving to " + file_.string() + " failed (" + saveError_ +
                 "); the change is kept in memory and saved with the next write or at exit");
    }
    return false;
  }
  pending_.clear();
  if (writeFailing_) {
    writeFailing_ = false;
    log_.Write("prefs: saved to " + file_.string() + " the changes that were waiting; keys " +
               KeyList(waitingKeys));
  }
  return true;
}

std::vector<std::string> PrefStore::UnsavedKeys() const {
  std::vector<std::string> keys;
  for (const Change& change : pending_) {
    if (change.kind == Change::Kind::kDeleteAll) {
      keys.insert(keys.end(), change.keys.begin(), change.keys.end());
    } else {
      keys.push_back(change.key);
    }
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

int PrefStore::GetInt(std::string_view key, int defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  const int* value = std::get_if<int>(&it->second);
  return value != nullptr ? *value : defaultValue;
}

std::string PrefStore::GetString(std::string_view key, std::string_view defaultValue) const {
  auto it = values_.find(key);
  if (it != values_.end()) {
    if (const auto* value = std::get_if<std::string>(&it->second)) return *value;
  }
  return std::string(defaultValue);
}

bool PrefStore::HasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void PrefStore::SetInt(std::string_view key, int value) {
  auto it = values_.find(key);
  if (it != values_.end()) {
    it->second = value;
  } else {
    values_.emplace(std::string(key), value);
  }
  Save({Change::Kind::kSet, std::string(key), value, {}});
}

void PrefStore::SetString(std::string_view key, std::string_view value) {
  auto it = values_.find(key);
  if (it != values_.end()) {
    it->second = std::string(value);
  } else {
    values_.emplace(std::string(key), std::string(value));
  }
  Save({Change::Kind::kSet, std::string(key), std::string(value), {}});
}

void PrefStore::DeleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it != values_.end()) values_.erase(it);
  // The row is deleted even when memory has no such key: the file may hold
  // it from a change this store never saw.
  Save({Change::Kind::kDelete, std::string(key), 0, {}});
}

void PrefStore::DeleteAll() {
  Change change{Change::Kind::kDeleteAll, {}, 0, {}};
  for (auto& [key, value] : values_) change.keys.push_back(key);
  values_.clear();
  Save(std::move(change));
}

std::vector<PrefStore::Entry> PrefStore::All() const {
  std::vector<Entry> entries;
  entries.reserve(values_.size());
  for (const auto& [key, value] : values_) entries.push_back({key, value});
  return entries;
}

}  // namespace morva
