// A write-ahead log left by a store that did not close (a crash, a copy of a
// running game's folder). SQLite ignores one whose header it rejects, and
// with it every change it holds; the store must say so.
#include "platform/prefs/wal_header.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <regex>

#include "platform/core/log.h"
#include "platform/prefs/pref_store.h"
#include "tests/platform/prefs/prefs_test_support.h"

namespace morva {
namespace {

using testing::TempDir;

std::string WalReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WalWriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Copies into `to` the database and WAL of a store that is still open, so the
// copy's values are in its WAL only, as after a crash.
void CopyRunningStore(const std::filesystem::path& to) {
  TempDir running;
  Log quiet;
  auto store = PrefStore::Open(running / "prefs.db", quiet);
  store->SetInt("level", 3);
  store->SetString("name", "nurse");
  std::filesystem::copy_file(running / "prefs.db", to);
  std::filesystem::copy_file(running / "prefs.db-wal", to.string() + "-wal");
}

std::vector<std::filesystem::path> WalCopies(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> found;
  const std::regex name(R"(prefs\.db-wal\.corrupt-\d+)");
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (std::regex_match(entry.path().filename().string(), name)) found.push_back(entry.path());
  }
  return found;
}

TEST(PrefStoreWal, EveryBitOfTheHeaderIsChecked) {
  TempDir dir;
  CopyRunningStore(dir / "prefs.db");
  const std::string wal = WalReadFile(dir / "prefs.db-wal");
  ASSERT_GT(wal.size(), kWalHeaderBytes);
  ASSERT_TRUE(WalHeaderValid(wal));
  EXPECT_TRUE(WalHeaderValid(wal.substr(0, kWalHeaderBytes)));
  EXPECT_FALSE(WalHeaderValid(wal.substr(0, kWalHeaderBytes - 1)));
  for (size_t bit = 0; bit < kWalHeaderBytes * 8; ++bit) {
    std::string flipped = wal;
    flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
    EXPECT_FALSE(WalHeaderValid(flipped)) << "bit " << bit;
  }
}

TEST(PrefStoreWal, ADamagedWalIsLoggedCopiedAndDiscarded) {
  struct Case {
    std::string name;
    std::function<void(std::string&)> damage;  // of the WAL's bytes
    bool damaged;
  };
  const std::vector<Case> cases = {
      {"intact", [](std::string&) {}, false},
      {"empty", [](std::string& w) { w.clear(); }, false},
      {"garbage header",
       [](std::string& w) {
         for (size_t i = 0; i < kWalHeaderBytes; ++i) w[i] = static_cast<char>((i * 37 + 11) & 0xff);
       },
       true},
      {"one byte of a salt changed", [](std::string& w) { w[17] = static_cast<char>(w[17] ^ 0x40); }, true},
      {"shorter than a header", [](std::string& w) { w = "garbage!"; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir / "prefs.db";
    const auto walFile = dir / "prefs.db-wal";
    CopyRunningStore(file);
    std::string wal = WalReadFile(walFile);
    c.damage(wal);
    WalWriteFile(walFile, wal);

    Log log;
    auto sink = std::make_shared<MemorySink>();
    log.AddSink(sink);
    auto store = PrefStore::Open(file, log);
    EXPECT_TRUE(store->persistent());
    if (!c.damaged) {
      EXPECT_TRUE(sink->Lines().empty());
      if (!wal.empty()) {
        EXPECT_EQ(store->GetInt("level"), 3);
      }
      continue;
    }
    ASSERT_EQ(sink->Lines().size(), 1u);
    const std::string& line = sink->Lines()[0];
    EXPECT_NE(line.find(walFile.string()), std::string::npos) << line;
    EXPECT_NE(line.find("discarded"), std::string::npos) << line;
    auto copies = WalCopies(dir.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(line.find(copies[0].string()), std::string::npos) << line;
    EXPECT_TRUE(WalReadFile(copies[0]) == wal) << "the copy differs from the damaged log";
    // The damaged log is gone, so it is neither reported again nor mistaken
    // for the store's own.
    EXPECT_NE(CheckWalFile(walFile).state, WalState::kDamaged);

    EXPECT_FALSE(store->HasKey("level"));
    store->SetInt("fresh", 1);
    store.reset();
    auto reopened = PrefStore::Open(file, log);
    EXPECT_EQ(reopened->GetInt("fresh"), 1);
    EXPECT_EQ(sink->Lines().size(), 1u);
    EXPECT_EQ(WalCopies(dir.path()).size(), 1u);
  }
}

}  // namespace
}  // namespace morva
