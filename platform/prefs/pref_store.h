#pragma once
// The player's preference store: a small key/value file (settings, progress
// flags, counters) kept in SQLite. Values are 32-bit ints or strings, and a key
// holds one kind at a time.
//
// Every value is mirrored in memory when the store opens, so reads never touch
// the disk. Each write is committed to the file (WAL journal) before the call
// returns, so a value that was set survives the process being killed at any
// moment afterwards. A write that cannot be committed (another program holds
// the file's lock, the disk is full) is not dropped: it waits and is committed
// with the next write, or when the store closes, in the order it was made.
// Several processes may open the same file at once, also a file that does
// not exist yet. The store is used from the main thread only.
//
// The store never throws and never stops the game: a damaged file is moved
// aside and replaced, and if no file can be used at all the store keeps its
// values in memory for this run. Each such event is one line in the log.
//
// Every file the store makes beside `file` is named `file` followed by a
// suffix ("-wal", "-shm", "-journal", ".corrupt-<seconds>...", "-wal.corrupt-
// <seconds>"). In the data folder the store is kPrefStoreFileName
// (platform/device/data_folder.h), whose rule for the game's own files takes
// every name that begins with it, so no name from outside reaches any of them.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace morva {

class Log;

class PrefStore {
 public:
  using Value = std::variant<int, std::string>;
  struct Entry {
    std::string key;
    Value value;
  };

  // Opens the store at `file`, creating it and its parent directories if
  // needed, and loads every value into memory.
  //
  // A file that is not a usable store (garbage bytes, a truncated or damaged
  // database, a directory, an unreadable file, or a database whose `prefs`
  // table has a different shape) is renamed to "<file>.corrupt-<unix seconds>"
  // together with its "-wal" and "-shm" files (a "-<n>" suffix is added to the
  // seconds if that name is taken) and a fresh, empty store is created in its
  // place; this writes exactly one log line.
  //
  // A "-wal" file whose header SQLite does not accept (garbage bytes, a torn
  // header) is ignored by SQLite and overwritten by the next write, with every
  // change it held. The store copies it to "<file>-wal.corrupt-<unix seconds>"
  // first and logs one line; the store itself is used as usual.
  //
  // Opening waits for another process that is creating or writing the same
  // file at that moment (up to about a second for each step), so games started
  // together on an empty folder all end up using the one file.
  //
  // If no file can be used (the directory cannot be created or written, the
  // file is read-only, another process keeps it locked, or the damaged file
  // cannot be moved aside) the store works in memory only: reads and writes
  // behave as usual but nothing is saved. Values that could be read from a
  // file that cannot be written are kept. This also writes exactly one log
  // line.
  //
  // Never throws and never returns null. `log` must outlive the store.
  static std::unique_ptr<PrefStore> Open(const std::filesystem::path& file, Log& log);
  // A store with no file: reads and writes behave as usual, nothing is
  // saved, nothing is logged. `log` must outlive the store.
  static std::unique_ptr<PrefStore> InMemory(Log& log);

  ~PrefStore();
  PrefStore(const PrefStore&) = delete;
  PrefStore& operator=(const PrefStore&) = delete;

  // The int stored under `key`, or `defaultValue` if the key is missing or
  // holds a string.
  int GetInt(std::string_view key, int defaultValue = 0) const;

  // The string stored under `key`, or `defaultValue` if the key is missing or
  // holds an int.
  std::string GetString(std::string_view key, std::string_view defaultValue = "") const;

  // Stores `value` under `key`, replacing whatever the key held (of either
  // kind). Keys and values are stored byte for byte; any text is allowed.
  // The value is committed to the file when the call returns. If the write
  // fails (disk full, file gone read-only, locked by another process for longer
  // than a second) the new value is served from memory and the change waits:
  // it is committed together with the next write, or when the store closes,
  // after every change made before it. The first failure after a good write
  // logs one line, further failures in a row log nothing; the write that
  // finally commits the waiting changes logs one line naming their keys, and a
  // store that closes with changes still waiting logs one line naming those.
  void SetInt(std::string_view key, int value);
  void SetString(std::string_view key, std::string_view value);

  // True if `key` holds a value of either kind.
  bool HasKey(std::string_view key) const;

  // Removes `key` if present; committed and failing like the setters.
  void DeleteKey(std::string_view key);

  // Removes every key; committed and failing like the setters.
  void DeleteAll();

  // Every key with its value, sorted by key bytes (unsigned, shorter prefix
  // first).
  std::vector<Entry> All() const;

  // The keys whose value in memory is not in the file yet: the keys of
  // changes that are waiting (see SetInt), a key deleted by a waiting
  // DeleteAll included, sorted and without repeats. In a store that works in
  // memory only, every key set or deleted since it opened.
  std::vector<std::string> UnsavedKeys() const;

  // Commits the waiting changes now; true when none are left. The destructor
  // does this too.
  bool Flush();

  // The path the store was opened with (even when it works in memory only).
  const std::filesystem::path& file() const { return file_; }

  // False when the store works in memory only (see Open).
  bool persistent() const { return db_ != nullptr; }

 private:
  // One change to the file, kept until it is committed.
  struct Change {
    enum class Kind { kSet, kDelete, kDeleteAll };
    Kind kind;
    std::string key;                // kSet, kDelete
    Value value;                    // kSet
    std::vector<std::string> keys;  // kDeleteAll: the keys it removes from the file
  };

  PrefStore(std::filesystem::path file, Log& log);

  void Save(Change change);
  // Commits every waiting change; `waitingKeys` are the keys named in the
  // log line if earlier writes had failed.
  bool Commit(const std::vector<std::string>& waitingKeys);
  int Apply(const Change& change);
  void Close();

  std::filesystem::path file_;
  Log& log_;
  std::map<std::string, Value, std::less<>> values_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* setStmt_ = nullptr;
  sqlite3_stmt* deleteStmt_ = nullptr;
  sqlite3_stmt* deleteAllStmt_ = nullptr;
  sqlite3_stmt* beginStmt_ = nullptr;
  sqlite3_stmt* commitStmt_ = nullptr;
  sqlite3_stmt* rollbackStmt_ = nullptr;
  // Changes not yet committed, oldest first. A change to a key replaces any
  // waiting change to that key, so this holds at most one change a key.
  std::vector<Change> pending_;
  bool writeFailing_ = false;
  bool walChecked_ = false;  // a damaged WAL was reported
  std::string saveError_;    // why the last commit failed

  friend class PrefStoreOpener;
};

}  // namespace morva
