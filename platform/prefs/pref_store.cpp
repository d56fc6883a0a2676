/*
 * Serves reads from the values_ map and sends writes through a queue to SQLite. A setter or delete
 * changes values_ first, then passes a Change to Save, which drops the waiting changes it
 * supersedes, appends it to pending_ and calls Commit if a database is open. Commit replays the
 * whole queue through Apply and empties it only on success, so a failed write is retried by the
 * next Save, by Flush or by the destructor. With db_ null the queue still records changes, which
 * is what UnsavedKeys reports.
 */
#include "platform/prefs/pref_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "platform/core/log.h"
#include "platform/prefs/pref_store_opener.h"

namespace morva {
namespace {

// Keys named in one log line before the rest is only counted.
constexpr size_t kKeysPerLogLine = 20;

// Runs a prepared statement that returns no rows and makes it ready to run
// again; SQLITE_OK when it ran to the end.
int StepOnce(sqlite3_stmt* stmt) {
  int rc = sqlite3_step(stmt);
  // The reset ends the statement's hold on the database and must come before clearing the
  // bindings; rc already has the result of the step.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// "a, b and 3 more", for a log line.
std::string KeyList(const std::vector<std::string>& keys) {
  std::string list;
  for (size_t i = 0; i < keys.size() && i < kKeysPerLogLine; ++i) list += (i == 0 ? "" : ", ") + keys[i];
  // With 23 keys, the first 20 are named and the line ends in " and 3 more".
  if (keys.size() > kKeysPerLogLine)
    list += " and " + std::to_string(keys.size() - kKeysPerLogLine) + " more";
  return list;
}

// Reading an empty string_view may give a null pointer, which SQLite would bind
// as NULL rather than as empty text.
int BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
  // The length is passed explicitly, so text with embedded zero bytes is bound whole.
  // SQLITE_STATIC makes SQLite keep the pointer without copying, so the text must stay alive until
  // StepOnce clears the bindings.
  return sqlite3_bind_text(stmt, index, text.data() != nullptr ? text.data() : "",
                           static_cast<int>(text.size()), SQLITE_STATIC);
}

}  // namespace

PrefStore::PrefStore(std::filesystem::path file, Log& log) : file_(std::move(file)), log_(log) {}

std::unique_ptr<PrefStore> PrefStore::Open(const std::filesystem::path& file, Log& log) {
  std::unique_ptr<PrefStore> store(new PrefStore(file, log));
  OpenPrefStoreFile(*store);
  return store;
}

PrefStore::~PrefStore() {
  // A memory-only store skips the flush, so it closes without a log line even when its queue is
  // not empty.
  if (db_ != nullptr && !Flush()) {
    log_.Write("prefs: closed with changes not saved to " + file_.string() + " (" + saveError_ + "); keys " +
               KeyList(UnsavedKeys()));
  }
  Close();
}

void PrefStore::Close() {
  // Statements are finalized before the connection, because sqlite3_close_v2 keeps a connection
  // alive while any statement remains. Both calls accept null, so this also works on a store that
  // never opened a file.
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

int PrefStore::Apply(const Change& change) {
  sqlite3_stmt* stmt = deleteAllStmt_;
  switch (change.kind) {
    case Change::Kind::kSet:
      stmt = setStmt_;
      // The bound pointers refer to strings inside `change`, which outlives the StepOnce call
      // below.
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
      // An earlier DeleteAll may still be waiting; its key list is merged so that UnsavedKeys
      // keeps reporting those keys.
      if (waiting.kind == Change::Kind::kDeleteAll) {
        change.keys.insert(change.keys.end(), waiting.keys.begin(), waiting.keys.end());
      } else {
        change.keys.push_back(std::move(waiting.key));
      }
    }
    // std::unique drops only neighbouring duplicates, hence the sort. A key can be listed twice,
    // once from values_ and once from a waiting change.
    std::sort(change.keys.begin(), change.keys.end());
    change.keys.erase(std::unique(change.keys.begin(), change.keys.end()), change.keys.end());
    pending_.clear();
  } else {
    // With a=1 and b=2 waiting, setting a to 3 leaves b=2, a=3. A waiting DeleteAll stays in
    // front, so the new value is written after the wipe and survives it.
    std::erase_if(pending_, [&](const Change& waiting) {
      return waiting.kind != Change::Kind::kDeleteAll && waiting.key == change.key;
    });
  }
  // Commit uses this list only when earlier writes failed, so the usual write skips building it.
  const std::vector<std::string> waiting = writeFailing_ ? UnsavedKeys() : std::vector<std::string>();
  pending_.push_back(std::move(change));
  if (db_ != nullptr) Commit(waiting);
}

bool PrefStore::Flush() {
  // An empty queue counts as success even with no database; a memory-only store returns false once
  // it has recorded a change.
  if (pending_.empty()) return true;
  if (db_ == nullptr) return false;
  return Commit(UnsavedKeys());
}

bool PrefStore::Commit(const std::vector<std::string>& waitingKeys) {
  // Several changes go in one transaction, so they land together and in order.
  const bool batch = pending_.size() > 1;
  // A single change needs no explicit transaction, since SQLite commits a lone statement by
  // itself.
  int rc = batch ? StepOnce(beginStmt_) : SQLITE_OK;
  for (size_t i = 0; rc == SQLITE_OK && i < pending_.size(); ++i) rc = Apply(pending_[i]);
  if (rc == SQLITE_OK && batch) rc = StepOnce(commitStmt_);
  if (rc != SQLITE_OK) {
    // The message is taken before the rollback, which would replace the connection's error state.
    saveError_ = SqliteMessage(db_, rc);
    // Autocommit is 0 only while a transaction is open. SQLite ends the transaction itself on some
    // errors, and a failed begin never opened one; a rollback would then fail too.
    if (sqlite3_get_autocommit(db_) == 0) StepOnce(rollbackStmt_);
    if (!writeFailing_) {
      writeFailing_ = true;
      log_.Write("prefs: saving to " + file_.string() + " failed (" + saveError_ +
                 "); the change is kept in memory and saved with the next write or at exit");
    }
    // pending_ is left whole: nothing of the batch landed, so the next attempt must run all of it
    // again.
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
      // The DeleteAll entry has an empty `key`; the keys it affects are in its list.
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
  // get_if gives null when the key holds a string, which leads to the default rather than a
  // conversion.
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
  // Memory is already updated here, so reads return the new value whether or not the commit
  // succeeds.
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
  // The keys must be collected before values_ is cleared, as this is the last place they can be
  // read from memory.
  for (auto& [key, value] : values_) change.keys.push_back(key);
  values_.clear();
  Save(std::move(change));
}

std::vector<PrefStore::Entry> PrefStore::All() const {
  std::vector<Entry> entries;
  entries.reserve(values_.size());
  // The order comes from the map itself, so no separate sort is needed.
  for (const auto& [key, value] : values_) entries.push_back({key, value});
  return entries;
}

}  // namespace morva
