#pragma once
// Opening the preference store's file, the part of PrefStore::Open that
// deals with the disk: the file checked and opened, waiting out another
// process that holds it, a damaged file moved aside with its companions and
// a fresh one made, a damaged write-ahead log copied aside, and the fall
// back to values kept in memory. pref_store.h says what each case does and
// logs.
#include <string>

struct sqlite3;

namespace morva {

class PrefStore;

// Opens the file of `store` (made with its path and log, holding nothing
// yet) for use, or leaves it working in memory only; never throws.
void OpenPrefStoreFile(PrefStore& store);

// The words of SQLite's error `rc` on `db` (null: without a connection).
std::string SqliteMessage(sqlite3* db, int rc);

}  // namespace morva
