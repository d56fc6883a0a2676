/*
 * Exercises a store of int and string values kept in an SQLite file, from plain reads and writes
 * to files that are damaged, locked or out of reach. The fixture holds a folder, a path in it and
 * a log whose lines are captured. Tests close a store by resetting it or letting it go out of
 * scope, then open the same path again to see what reached the file. Captured lines are counted as
 * part of the behaviour: ordinary use logs nothing, and a problem is reported once. A separate raw
 * connection inspects or alters the database without going through the store.
 */
#include "platform/prefs/pref_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>

#include "platform/core/log.h"
#include "tests/platform/prefs/prefs_test_support.h"

namespace morva {
namespace {

using testing::FileSizeLimit;
using testing::RawDb;
using testing::TempDir;
using Value = PrefStore::Value;

class PrefStoreTest : public ::testing::Test {
 protected:
  // The constructor body runs after all members are built, so sink_ is ready here although it is
  // declared last.
  PrefStoreTest() { log_.AddSink(sink_); }

  std::unique_ptr<PrefStore> Open() { return PrefStore::Open(file_, log_); }

  TempDir dir_;
  // Built from dir_, so it must be declared after it. A test may point it elsewhere before calling
  // Open().
  std::filesystem::path file_ = dir_ / "prefs.db";
  // Stores are locals of the test bodies and so end before this member does, which matters because
  // closing a store can still log.
  Log log_;
  std::shared_ptr<MemorySink> sink_ = std::make_shared<MemorySink>();
};

// Keeps the order of the entries, so comparing the result also checks how All() sorts.
std::vector<std::pair<std::string, Value>> Pairs(const std::vector<PrefStore::Entry>& entries) {
  std::vector<std::pair<std::string, Value>> pairs;
  for (const auto& e : entries) pairs.emplace_back(e.key, e.value);
  return pairs;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  // Opening the stream empties an existing file first, so the bytes replace the old content.
  // Binary mode keeps them unchanged.
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string, not an error.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Covers the ends of the int range, an empty string and one of 100000 characters, first from the
// open store and then from a second one that can only know them from the file.
TEST_F(PrefStoreTest, ValuesRoundTripInMemoryAndAfterReopen) {
  const std::vector<std::pair<std::string, Value>> cases = {
      {"zero", 0},
      {"negative", -1},
      {"min", INT_MIN},
      {"max", INT_MAX},
      {"empty", std::string()},
      {"word", std::string("lantern")},
      {"long", std::string(100000, 'x')},
  };
  {
    auto store = Open();
    EXPECT_TRUE(store->persistent());
    for (const auto& [key, value] : cases) {
      if (const int* i = std::get_if<int>(&value)) {
        store->SetInt(key, *i);
      } else {
        store->SetString(key, std::get<std::string>(value));
      }
    }
    for (const auto& [key, value] : cases) {
      if (const int* i = std::get_if<int>(&value)) {
        // The default of 7 is not among the stored ints, so a missing key cannot pass for a match.
        EXPECT_EQ(store->GetInt(key, 7), *i) << key;
      } else {
        EXPECT_EQ(store->GetString(key, "default"), std::get<std::string>(value)) << key;
      }
    }
  }
  auto reopened = Open();
  std::vector<std::pair<std::string, Value>> sorted = cases;
  // All() returns entries by key, so the expected list is sorted too. The keys differ, so the
  // values never decide the order.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Pairs(reopened->All()), sorted);
  EXPECT_TRUE(sink_->Lines().empty());
}

TEST_F(PrefStoreTest, MissingKeysGiveTheDefault) {
  auto store = Open();
  EXPECT_EQ(store->GetInt("missing"), 0);
  EXPECT_EQ(store->GetInt("missing", -5), -5);
  EXPECT_EQ(store->GetString("missing"), "");
  EXPECT_EQ(store->GetString("missing", "fallback"), "fallback");
  EXPECT_FALSE(store->HasKey("missing"));
  // Reading a missing key, with or without a default, must not create it.
  EXPECT_TRUE(store->All().empty());
}

// A key holds one kind at a time; reading it as the other kind gives the
// default, and the kind must survive the file (the text "12" is not the int 12).
TEST_F(PrefStoreTest, KeyHoldsOneKindAtATime) {
  struct Case {
    std::string name;
    std::function<void(PrefStore&)> write;
    // A want of -1 here, or of "dflt" below, means that reading the key as that kind must miss and
    // return the default.
    int wantInt;
    std::string wantString;
  };
  const std::vector<Case> cases = {
      {"int read as string", [](PrefStore& s) { s.SetInt("k", 12); }, 12, "dflt"},
      {"numeric text read as int", [](PrefStore& s) { s.SetString("k", "12"); }, -1, "12"},
      {"string replaced by int",
       [](PrefStore& s) {
         s.SetString("k", "text");
         s.SetInt("k", 3);
       },
       3, "dflt"},
      {"int replaced by string",
       [](PrefStore& s) {
         s.SetInt("k", 3);
         s.SetString("k", "3");
       },
       -1, "3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's stores are closed by now, so each case starts without a file. On the
    // first pass there is nothing to remove, which is not an error.
    std::filesystem::remove(file_);
    {
      auto store = Open();
      c.write(*store);
      EXPECT_EQ(store->GetInt("k", -1), c.wantInt);
      EXPECT_EQ(store->GetString("k", "dflt"), c.wantString);
    }
    auto reopened = Open();
    EXPECT_TRUE(reopened->HasKey("k"));
    EXPECT_EQ(reopened->GetInt("k", -1), c.wantInt);
    EXPECT_EQ(reopened->GetString("k", "dflt"), c.wantString);
    // Replacing a value by one of the other kind must leave one entry, not one for each kind.
    EXPECT_EQ(reopened->All().size(), 1u);
  }
}

TEST_F(PrefStoreTest, DeleteKeyAndDeleteAllAreSaved) {
  {
    auto store = Open();
    store->SetInt("a", 1);
    store->SetString("b", "two");
    store->SetInt("c", 3);
    store->DeleteKey("b");
    // Deleting a key that does not exist is allowed and, as the next opening shows, leaves no
    // trace in the file.
    store->DeleteKey("never-set");
    EXPECT_FALSE(store->HasKey("b"));
    EXPECT_EQ(store->GetString("b", "gone"), "gone");
    EXPECT_TRUE(store->HasKey("a"));
  }
  {
    auto store = Open();
    EXPECT_EQ(Pairs(store->All()), (std::vector<std::pair<std::string, Value>>{{"a", 1}, {"c", 3}}));
    store->DeleteAll();
    EXPECT_TRUE(store->All().empty());
    // Written after DeleteAll() in the same session, so it must survive while everything before it
    // is gone.
    store->SetInt("after", 9);
  }
  auto store = Open();
  EXPECT_EQ(Pairs(store->All()), (std::vector<std::pair<std::string, Value>>{{"after", 9}}));
}

// Bytes compare as unsigned values: "B" (0x42) comes before "a" (0x61), "a b" before "ab" because
// a space is 0x20, and the key starting with 0xc3 comes last. With signed bytes it would sort
// before "B". The empty key is valid and comes first.
TEST_F(PrefStoreTest, AllIsSortedByKeyBytes) {
  auto store = Open();
  for (const char* key : {"b", "\xc3\xa9t\xc3\xa9", "a", "B", "ab", "a b", ""}) {
    store->SetInt(key, 0);
  }
  std::vector<std::string> keys;
  for (const auto& e : store->All()) keys.push_back(e.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"", "B", "a", "a b", "ab", "b", "\xc3\xa9t\xc3\xa9"}));
}

// Text that would break a statement built by pasting strings must be stored
// byte for byte, as a key and as a value, and leave the table alone.
TEST_F(PrefStoreTest, AwkwardTextIsStoredVerbatim) {
  const std::vector<std::string> texts = {
      "'); DROP TABLE prefs; --",
      "it's \"quoted\"",
      "a;b;c;",
      "?1 :name @x $y %s \\n",
      "line\nbreak\ttab",
      "\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87 \xe9\x8d\xb5 \xf0\x9f\x94\x91",  // Cyrillic, CJK, emoji
      "  padded  ",
  };
  {
    auto store = Open();
    for (size_t i = 0; i < texts.size(); ++i) {
      // Each text is used as a key, as a value and as part of an int's key, which makes three
      // entries per text and 7 x 3 = 21 in all.
      store->SetString(texts[i], texts[i]);
      store->SetString("value " + std::to_string(i), texts[i]);
      store->SetInt("int " + texts[i], static_cast<int>(i));
    }
  }
  auto store = Open();
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    EXPECT_EQ(store->GetString(texts[i]), texts[i]);
    EXPECT_EQ(store->GetString("value " + std::to_string(i)), texts[i]);
    EXPECT_EQ(store->GetInt("int " + texts[i], -1), static_cast<int>(i));
  }
  EXPECT_EQ(store->All().size(), texts.size() * 3);
  // Closes the store so that the raw connection counts what is in the file.
  store.reset();
  RawDb raw(file_);
  EXPECT_EQ(raw.Scalar("SELECT count(*) FROM prefs"), std::to_string(texts.size() * 3));
}

TEST_F(PrefStoreTest, CreatesMissingParentFolders) {
  file_ = dir_ / "a" / "b" / "c" / "prefs.db";
  {
    auto store = Open();
    store->SetInt("k", 5);
    EXPECT_EQ(store->file(), file_);
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(file_));
  // The temporary store lasts until the end of the statement, so the value is read through a newly
  // opened file.
  EXPECT_EQ(Open()->GetInt("k"), 5);
  EXPECT_TRUE(sink_->Lines().empty());
}

TEST_F(PrefStoreTest, UsesWriteAheadLogging) {
  // The store is closed again at the end of this statement. SQLite records WAL mode in the
  // database file, so a later connection still reports it.
  Open()->SetInt("k", 1);
  RawDb raw(file_);
  EXPECT_EQ(raw.Scalar("PRAGMA journal_mode"), "wal");
}

// When no file can be used, the game keeps running on an in-memory store.
TEST_F(PrefStoreTest, FallsBackToMemoryWhenNoFileCanBeUsed) {
  struct Case {
    std::string name;
    bool needsPermissionChecks;  // root is never refused, so these need a user
    // Prepares the folder and returns the path the store is then asked to open.
    std::function<std::filesystem::path(const std::filesystem::path& dir)> setup;
  };
  const std::vector<Case> cases = {
      {"no file name", false, [](const auto&) { return std::filesystem::path(); }},
      {"folder path blocked by a file", false,
       [](const auto& dir) {
         WriteFile(dir / "blocker", "a file where a folder should be");
         return dir / "blocker" / "prefs.db";
       }},
      {"read-only folder", true,
       [](const auto& dir) {
         std::filesystem::create_directory(dir / "locked");
         std::filesystem::permissions(
             dir / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
         return dir / "locked" / "prefs.db";
       }},
      {"damaged file in a read-only folder", true,
       [](const auto& dir) {
         std::filesystem::create_directory(dir / "locked");
         // Must be written before the folder loses its write permission on the next line.
         WriteFile(dir / "locked" / "prefs.db", "not a database at all, not even close");
         std::filesystem::permissions(
             dir / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
         return dir / "locked" / "prefs.db";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Skips just this case, so the ones that work for root still run.
    if (c.needsPermissionChecks && geteuid() == 0) continue;
    TempDir dir;
    auto file = c.setup(dir.path());
    sink_->Clear();
    auto store = PrefStore::Open(file, log_);
    ASSERT_EQ(sink_->Lines().size(), 1u);
    EXPECT_TRUE(sink_->Contains("memory only")) << sink_->Lines()[0];
    EXPECT_FALSE(store->persistent());
    EXPECT_EQ(store->file(), file);
    store->SetInt("k", 4);
    store->SetString("s", "kept");
    // Deleting a key that never existed is still a change that could not be saved, so it shows up
    // among the unsaved keys, though not in All(), which holds only the two values.
    store->DeleteKey("nothing");
    // Nothing of this run reaches a file.
    EXPECT_EQ(store->UnsavedKeys(), (std::vector<std::string>{"k", "nothing", "s"}));
    EXPECT_EQ(store->GetInt("k"), 4);
    EXPECT_EQ(store->GetString("s"), "kept");
    EXPECT_EQ(store->All().size(), 2u);
    // The writes above add no further lines: the fallback is announced once, at opening.
    EXPECT_EQ(sink_->Lines().size(), 1u);
  }
}

// A second connection holds the write lock for about 200 ms while the store writes. The store must
// wait and then succeed, without logging a failure.
TEST_F(PrefStoreTest, WaitsForAnotherConnectionHoldingTheFileBriefly) {
  // Creates the file and its table first, since the other connection inserts into that table.
  Open()->SetInt("k", 1);
  auto store = Open();
  std::mutex mutex;
  std::condition_variable cv;
  bool locked = false;
  std::thread holder([&] {
    RawDb other(file_);
    // BEGIN IMMEDIATE takes the write lock at once, not at the first write, so the lock is held
    // before the flag is set.
    other.Exec("BEGIN IMMEDIATE; INSERT INTO prefs VALUES('other', 1);");
    {
      std::lock_guard lock(mutex);
      locked = true;
    }
    cv.notify_one();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    other.Exec("COMMIT");
  });
  {
    std::unique_lock lock(mutex);
    // The condition covers both a notification sent before the wait starts and a wake-up without
    // one, so the write below cannot run ahead of the lock.
    cv.wait(lock, [&] { return locked; });
  }
  store->SetInt("k", 2);  // blocks until the holder commits
  holder.join();
  store.reset();
  EXPECT_EQ(Open()->GetInt("k"), 2);
  EXPECT_TRUE(sink_->Lines().empty());
}

// A change that cannot be committed is not lost: it waits, and the next write
// that can be committed takes it along, in order; so does closing the store.
TEST_F(PrefStoreTest, FailedWritesWaitAndLandWithTheNextWriteOrAtExit) {
  auto store = Open();
  store->SetInt("before", 1);
  {
    // The limit applies while this object lives, so the three changes below fail and those after
    // the block can succeed.
    FileSizeLimit full(1);
    store->SetInt("lost", 2);
    store->SetString("also lost", "x");
    store->DeleteKey("before");
  }
  // Three changes failed but only the first is reported; the store then answers reads from memory,
  // the deletion included.
  ASSERT_EQ(sink_->Lines().size(), 1u);
  EXPECT_TRUE(sink_->Contains("failed"));
  EXPECT_EQ(store->GetInt("lost"), 2);
  EXPECT_EQ(store->GetString("also lost"), "x");
  EXPECT_FALSE(store->HasKey("before"));
  EXPECT_EQ(store->UnsavedKeys(), (std::vector<std::string>{"also lost", "before", "lost"}));

  store->SetInt("after", 3);  // the disk has room again
  ASSERT_EQ(sink_->Lines().size(), 2u);
  EXPECT_NE(sink_->Lines()[1].find("saved"), std::string::npos) << sink_->Lines()[1];
  // The line names the changes that had been waiting, in key order, and a waiting deletion counts
  // as one of them.
  EXPECT_NE(sink_->Lines()[1].find("also lost, before, lost"), std::string::npos) << sink_->Lines()[1];
  EXPECT_TRUE(store->UnsavedKeys().empty());
  {
    FileSizeLimit full(1);
    store->SetInt("lost again", 4);
  }
  // Once a save has succeeded, a new failure is reported again.
  EXPECT_EQ(sink_->Lines().size(), 3u);

  store.reset();  // room again: closing saves what waited
  ASSERT_EQ(sink_->Lines().size(), 4u);
  EXPECT_NE(sink_->Lines()[3].find("lost again"), std::string::npos) << sink_->Lines()[3];
  auto reopened = Open();
  // "before" is missing because its waiting deletion was carried out along with the waiting
  // values.
  EXPECT_EQ(Pairs(reopened->All()),
            (std::vector<std::pair<std::string, Value>>{
                {"after", 3}, {"also lost", std::string("x")}, {"lost", 2}, {"lost again", 4}}));
  EXPECT_EQ(sink_->Lines().size(), 4u);
}

// --- Damaged files ---------------------------------------------------------

// Fills `file` with a real store holding enough data to span many pages.
void WriteBigStore(const std::filesystem::path& file) {
  // A log of its own keeps anything this helper might report out of the lines the tests count.
  Log quiet;
  auto store = PrefStore::Open(file, quiet);
  // 400 values of 500 bytes make 200000 bytes, about 49 pages of 4096. The store closes on return,
  // so the callers can cut or patch the file directly.
  for (int i = 0; i < 400; ++i) store->SetString("key" + std::to_string(i), std::string(500, 'v'));
}

void MakeTable(const std::filesystem::path& file, const std::string& sql) {
  // Given a path with no file, this starts a new database, which is how the cases with a foreign
  // table are made; otherwise the statement changes the existing one.
  RawDb raw(file);
  raw.Exec(sql);
}

struct DamageCase {
  std::string name;
  // Called with a path where nothing exists yet, and leaves there something the store must refuse.
  std::function<void(const std::filesystem::path&)> damage;
};

const std::vector<DamageCase>& DamageCases() {
  static const std::vector<DamageCase> cases = {
      {"garbage bytes",
       [](const auto& f) {
         std::string bytes;
         // A fixed formula gives the same bytes on every run, for example 7919 % 251 = 138 for the
         // second one.
         for (int i = 0; i < 8192; ++i) bytes += static_cast<char>((i * 7919) % 251);
         WriteFile(f, bytes);
       }},
      {"text file", [](const auto& f) { WriteFile(f, "volume=7\nsubtitles=on\n"); }},
      {"database cut in half",
       [](const auto& f) {
         WriteBigStore(f);
         std::filesystem::resize_file(f, std::filesystem::file_size(f) / 2);
       }},
      {"database cut inside its header",
       [](const auto& f) {
         WriteBigStore(f);
         // An SQLite header takes 100 bytes, so 60 leaves it incomplete.
         std::filesystem::resize_file(f, 60);
       }},
      {"database with a page overwritten",
       [](const auto& f) {
         WriteBigStore(f);
         std::string bytes = ReadFile(f);
         // Overwrites the first 200 bytes of the fourth page, at offset 12288, and leaves the
         // first page and the file's length as they were.
         std::fill(bytes.begin() + 4096 * 3, bytes.begin() + 4096 * 3 + 200, '\xee');
         WriteFile(f, bytes);
       }},
      // Every value still reads back; only a full check sees that the pages
      // later writes would reuse are garbage.
      {"database with damaged free pages",
       [](const auto& f) {
         WriteBigStore(f);
         // Removing all rows but one leaves many pages unused, and SQLite keeps them in the file
         // on a free list.
         MakeTable(f, "DELETE FROM prefs WHERE key <> 'key0'");
         std::string bytes = ReadFile(f);
         // Without the cast, a byte of 0x80 or more could turn negative and spoil the number put
         // together below.
         auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
         // Bytes 32 to 35 of the header hold, high byte first, the number of the first page on the
         // free list. Pages count from 1, so page 5, say, starts at 4 x 4096 = 16384.
         size_t trunk = (size_t{byte(32)} << 24) | (byte(33) << 16) | (byte(34) << 8) | byte(35);
         // Zero would mean that no page is free, and page 1 holds the header itself; neither gives
         // the damage wanted here.
         ASSERT_GT(trunk, 1u);
         std::fill_n(bytes.begin() + static_cast<long>((trunk - 1) * 4096), 4096, '\xee');
         WriteFile(f, bytes);
       }},
      {"directory",
       [](const auto& f) {
         std::filesystem::create_directory(f);
         // Gives the folder some content, so the test can tell that it was moved with what it
         // held.
         WriteFile(f / "inside.txt", "x");
       }},
      {"table with other columns",
       [](const auto& f) { MakeTable(f, "CREATE TABLE prefs(a INTEGER, b BLOB, c)"); }},
      {"value column with a numeric type",
       [](const auto& f) {
         // SQLite converts numeric text stored in an INTEGER column, so the string "12" would come
         // back as the int 12.
         MakeTable(f, "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)");
       }},
      {"prefs is a view", [](const auto& f) { MakeTable(f, "CREATE VIEW prefs AS SELECT 1, 2"); }},
      {"a value that is a blob",
       [](const auto& f) {
         WriteBigStore(f);
         MakeTable(f, "INSERT INTO prefs VALUES('blob', x'00ff')");
       }},
      {"an int beyond 32 bits",
       [](const auto& f) {
         WriteBigStore(f);
         // This is 2 to the power of 32, so keeping only the low 32 bits would turn it into 0
         // without any sign.
         MakeTable(f, "INSERT INTO prefs VALUES('huge', 4294967296)");
       }},
  };
  return cases;
}

// Returns the files in `dir` whose names match `pattern`.
std::vector<std::filesystem::path> Matching(const std::filesystem::path& dir, const std::string& pattern) {
  std::vector<std::filesystem::path> found;
  std::regex re(pattern);
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // The whole name has to match, so files ending in -wal or -shm are not counted with the main
    // file they belong to.
    if (std::regex_match(entry.path().filename().string(), re)) found.push_back(entry.path());
  }
  // Directory order is unspecified, so sorting makes the result repeatable.
  std::sort(found.begin(), found.end());
  return found;
}

TEST_F(PrefStoreTest, DamagedFileIsMovedAsideAndAFreshStoreIsUsed) {
  for (const auto& c : DamageCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto file = dir / "prefs.db";
    c.damage(file);
    // Both the kind and the bytes are recorded before the store is opened, because opening moves
    // the item away.
    bool wasDirectory = std::filesystem::is_directory(file);
    std::string original = wasDirectory ? "" : ReadFile(file);
    sink_->Clear();

    auto store = PrefStore::Open(file, log_);
    ASSERT_EQ(sink_->Lines().size(), 1u);
    auto aside = Matching(dir.path(), R"(prefs\.db\.corrupt-\d+)");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(sink_->Lines()[0].find(aside[0].string()), std::string::npos) << sink_->Lines()[0];
    if (wasDirectory) {
      EXPECT_TRUE(std::filesystem::exists(aside[0] / "inside.txt"));
    } else {
      // Comparing inside EXPECT_TRUE keeps a failure from printing two whole binary files.
      EXPECT_TRUE(ReadFile(aside[0]) == original) << "the moved file was changed";
    }

    EXPECT_TRUE(store->persistent());
    EXPECT_TRUE(store->All().empty());
    store->SetString("fresh", "yes");
    store.reset();
    auto reopened = PrefStore::Open(file, log_);
    EXPECT_EQ(reopened->GetString("fresh"), "yes");
    // The replacement file opens without complaint, so the only line is still the one about the
    // damaged file.
    EXPECT_EQ(sink_->Lines().size(), 1u);
  }
}

// A write-ahead log is not tied to its database file: one left behind would be
// replayed into the fresh store and bring back the old store's pages.
TEST_F(PrefStoreTest, JournalFilesMoveAsideWithTheDamagedFile) {
  TempDir other;
  // Stays open during the copying: closing the last connection would let SQLite merge the log into
  // the database and delete it.
  auto otherStore = PrefStore::Open(other / "prefs.db", log_);
  otherStore->SetString("ghost", "from another store");
  std::filesystem::copy_file(other / "prefs.db-wal", dir_ / "prefs.db-wal");
  std::filesystem::copy_file(other / "prefs.db-shm", dir_ / "prefs.db-shm");
  std::string wal = ReadFile(dir_ / "prefs.db-wal");
  // A folder in the database's place is the damage that makes the store move things aside.
  std::filesystem::create_directory(file_);

  auto store = Open();
  ASSERT_EQ(sink_->Lines().size(), 1u);
  auto aside = Matching(dir_.path(), R"(prefs\.db\.corrupt-\d+)");
  ASSERT_EQ(aside.size(), 1u);
  // The log takes the new name of the main item plus its own suffix, so the files still belong
  // together.
  EXPECT_TRUE(ReadFile(aside[0].string() + "-wal") == wal);
  EXPECT_TRUE(std::filesystem::exists(aside[0].string() + "-shm"));
  EXPECT_FALSE(store->HasKey("ghost"));
  store->SetInt("k", 1);
  store.reset();
  auto reopened = Open();
  EXPECT_EQ(Pairs(reopened->All()), (std::vector<std::pair<std::string, Value>>{{"k", 1}}));
  EXPECT_EQ(sink_->Lines().size(), 1u);
}

TEST_F(PrefStoreTest, EachDamagedCopyIsKept) {
  WriteFile(file_, "first garbage, definitely not SQLite");
  Open()->SetInt("k", 1);
  // Overwrites the good store created in between, so a second move has to happen in the same
  // folder.
  WriteFile(file_, "second garbage, definitely not SQLite");
  Open();
  // The optional second number admits a longer name for the later copy; what counts is that two
  // separate files remain.
  auto aside = Matching(dir_.path(), R"(prefs\.db\.corrupt-\d+(-\d+)?)");
  ASSERT_EQ(aside.size(), 2u);
  std::vector<std::string> contents = {ReadFile(aside[0]), ReadFile(aside[1])};
  // The names do not show which copy came first, so the contents are compared in sorted order.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first garbage, definitely not SQLite",
                                                "second garbage, definitely not SQLite"}));
  EXPECT_EQ(sink_->Lines().size(), 2u);
}

// Permission checks do not apply to root, so these need an ordinary user.
TEST_F(PrefStoreTest, UnreadableFileIsMovedAside) {
  if (geteuid() == 0) GTEST_SKIP() << "root can read any file";
  WriteBigStore(file_);
  // Takes away every right to the file but leaves its folder writable, so it can still be renamed.
  std::filesystem::permissions(file_, std::filesystem::perms::none);
  auto store = Open();
  ASSERT_EQ(sink_->Lines().size(), 1u);
  EXPECT_EQ(Matching(dir_.path(), R"(prefs\.db\.corrupt-\d+)").size(), 1u);
  store->SetInt("k", 1);
  EXPECT_EQ(Open()->GetInt("k"), 1);
}

// Unlike a damaged file, one that can be read but not written keeps its place. Its values are
// loaded, and later changes live in memory only.
TEST_F(PrefStoreTest, StoreThatCannotBeWrittenKeepsItsValuesInMemory) {
  if (geteuid() == 0) GTEST_SKIP() << "root can write anywhere";
  const auto readOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec;
  const std::vector<std::pair<std::string, std::function<void(const std::filesystem::path&)>>> cases = {
      {"read-only file",
       [](const auto& f) { std::filesystem::permissions(f, std::filesystem::perms::owner_read); }},
      {"read-only folder", [&](const auto& f) { std::filesystem::permissions(f.parent_path(), readOnly); }},
  };
  for (const auto& [name, lock] : cases) {
    SCOPED_TRACE(name);
    TempDir dir;
    auto file = dir / "prefs.db";
    // Saves a value and closes the store before the lock is applied, so there is something to read
    // afterwards.
    PrefStore::Open(file, log_)->SetInt("k", 1);
    lock(file);
    sink_->Clear();
    auto store = PrefStore::Open(file, log_);
    ASSERT_EQ(sink_->Lines().size(), 1u);
    EXPECT_FALSE(store->persistent());
    EXPECT_EQ(store->GetInt("k"), 1);
    store->SetInt("k", 2);
    EXPECT_EQ(store->GetInt("k"), 2);
    EXPECT_EQ(sink_->Lines().size(), 1u);
    // Matches anything marked as corrupt, journal files included, to show that a sound file was
    // not moved aside.
    EXPECT_TRUE(Matching(dir.path(), R"(.*corrupt.*)").empty());
  }
}

}  // namespace
}  // namespace morva
