// Changes that could not be committed wait in order and land together: which
// keys they leave unsaved, and what the file holds once they land.
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/log.h"
#include "platform/prefs/pref_store.h"
#include "tests/platform/prefs/prefs_test_support.h"

namespace morva {
namespace {

using testing::FileSizeLimit;
using testing::RawDb;
using testing::TempDir;
using Value = PrefStore::Value;

std::vector<std::pair<std::string, Value>> WaitingPairs(const std::vector<PrefStore::Entry>& entries) {
  std::vector<std::pair<std::string, Value>> pairs;
  for (const auto& e : entries) pairs.emplace_back(e.key, e.value);
  return pairs;
}

TEST(PrefStoreWaiting, WaitingChangesLandInTheOrderTheyWereMade) {
  struct Case {
    std::string name;
    std::function<void(PrefStore&)> changes;  // made while every write fails
    std::vector<std::string> unsaved;
    std::vector<std::pair<std::string, Value>> file;  // after they land
  };
  const std::vector<Case> cases = {
      {"delete all, then set",
       [](PrefStore& s) {
         s.DeleteAll();
         s.SetInt("c", 3);
       },
       {"a", "b", "c"},
       {{"c", 3}}},
      {"set, then delete all",
       [](PrefStore& s) {
         s.SetInt("c", 3);
         s.DeleteAll();
       },
       {"a", "b", "c"},
       {}},
      {"set, delete all, set the same key",
       [](PrefStore& s) {
         s.SetInt("a", 5);
         s.DeleteAll();
         s.SetInt("a", 6);
       },
       {"a", "b"},
       {{"a", 6}}},
      {"delete a key, delete all twice",
       [](PrefStore& s) {
         s.DeleteKey("a");
         s.DeleteAll();
         s.SetString("d", "x");
         s.DeleteAll();
       },
       {"a", "b", "d"},
       {}},
      {"a string replaces an int",
       [](PrefStore& s) {
         s.SetInt("a", 7);
         s.SetString("a", "seven");
       },
       {"a"},
       {{"a", std::string("seven")}, {"b", 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Log log;
    auto sink = std::make_shared<MemorySink>();
    log.AddSink(sink);
    auto store = PrefStore::Open(dir / "prefs.db", log);
    store->SetInt("a", 1);
    store->SetInt("b", 2);
    {
      FileSizeLimit full(1);
      c.changes(*store);
      EXPECT_FALSE(store->Flush());
    }
    EXPECT_EQ(store->UnsavedKeys(), c.unsaved);
    EXPECT_TRUE(store->Flush());
    EXPECT_TRUE(store->UnsavedKeys().empty());
    EXPECT_EQ(sink->Lines().size(), 2u);  // the failure and the landing
    store.reset();
    EXPECT_EQ(WaitingPairs(PrefStore::Open(dir / "prefs.db", log)->All()), c.file);
    EXPECT_EQ(sink->Lines().size(), 2u);
  }
}

TEST(PrefStoreWaiting, ClosingWhileWritesStillFailNamesWhatWasNotSaved) {
  TempDir dir;
  Log log;
  auto sink = std::make_shared<MemorySink>();
  log.AddSink(sink);
  auto store = PrefStore::Open(dir / "prefs.db", log);
  store->SetInt("kept", 1);
  {
    FileSizeLimit full(1);
    store->SetInt("lost", 2);
    store->DeleteKey("kept");
    store.reset();
  }
  ASSERT_EQ(sink->Lines().size(), 2u);
  EXPECT_NE(sink->Lines()[1].find("not saved"), std::string::npos) << sink->Lines()[1];
  EXPECT_NE(sink->Lines()[1].find("keys kept, lost"), std::string::npos) << sink->Lines()[1];
  EXPECT_EQ(WaitingPairs(PrefStore::Open(dir / "prefs.db", log)->All()),
            (std::vector<std::pair<std::string, Value>>{{"kept", 1}}));
}

// Another program may hold the lock of a store that exists while the game
// starts: the store still opens on its file, and what is written meanwhile
// waits for the lock to go.
TEST(PrefStoreWaiting, ALockHeldWhileTheStoreOpensLeavesItOnTheFile) {
  TempDir dir;
  Log log;
  auto sink = std::make_shared<MemorySink>();
  log.AddSink(sink);
  PrefStore::Open(dir / "prefs.db", log)->SetInt("level", 2);
  auto holder = std::make_unique<RawDb>(dir / "prefs.db");
  holder->Exec("BEGIN EXCLUSIVE");

  auto store = PrefStore::Open(dir / "prefs.db", log);
  EXPECT_TRUE(store->persistent());
  EXPECT_TRUE(sink->Lines().empty());
  EXPECT_EQ(store->GetInt("level"), 2);
  store->SetInt("level", 3);  // waits a second for the lock, then waits in memory
  EXPECT_EQ(store->UnsavedKeys(), (std::vector<std::string>{"level"}));
  EXPECT_EQ(sink->Lines().size(), 1u);

  holder->Exec("ROLLBACK");
  holder.reset();
  EXPECT_TRUE(store->Flush());
  EXPECT_EQ(sink->Lines().size(), 2u);
  store.reset();
  EXPECT_EQ(PrefStore::Open(dir / "prefs.db", log)->GetInt("level"), 3);
}

}  // namespace
}  // namespace morva
