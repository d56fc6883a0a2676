// Files in the data folder under names from outside: which names the join
// accepts (never one of the game's own files, however it is spelt or linked),
// that the preference store, the log and the cache make only files the rule
// calls the game's own, writes that leave the old file or none, never a
// partial one, under a crash, a full disk and a read-only folder (each in a
// child process that the test starts and, for the crash, kills between sync
// and rename), and a sweep of temporary files that leaves another process's
// write in progress alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "engagement/image_validators.h"
#include "platform/core/log.h"
#include "platform/device/data_folder.h"
#include "platform/prefs/pref_store.h"
#include "tests/platform/prefs/prefs_test_support.h"

extern char** environ;

namespace morva {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string FileText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(DataFolderJoinTable, NamesInsideTheFolderAreJoinedUnchangedAndOthersRefused) {
  TempDir dir;
  const fs::path folder = dir / "data";
  fs::create_directories(folder / "sub");
  fs::create_directories(dir / "elsewhere");
  fs::create_symlink(dir / "elsewhere", folder / "out");
  fs::create_symlink(folder / "sub", folder / "in");
  // The game's own files, and links to them under other names.
  std::ofstream(folder / "prefs.sqlite3") << "store";
  std::ofstream(folder / "player.log") << "log";
  std::ofstream(folder / ".morva-image-validators.json") << "{}";
  fs::create_directories(folder / "img");
  fs::create_symlink(folder, folder / "self");
  fs::create_symlink("prefs.sqlite3", folder / "store-link.png");
  fs::create_symlink("../player.log", folder / "sub" / "log-link.png");
  fs::create_symlink(".morva-image-validators.json", folder / "validators-link.png");
  fs::create_symlink("prefs.sqlite3-journal", folder / "dangling.png");
  fs::create_hard_link(folder / "prefs.sqlite3", folder / "img" / "hard.png");
  struct Case {
    std::string name;
    bool accepted;
  };
  const Case cases[] = {
      {"/a.png", true},
      {"/sub/a.jpg", true},
      {"/not-there/a.png", true},  // accepted; writing it fails later
      {"/in/a.png", true},         // a link that stays inside
      {"/./a.png", true},
      {"a.png", false},
      {"", false},
      {"/", false},
      {"/sub/", false},
      {"/.", false},
      {"/../a.png", false},
      {"/sub/../a.png", false},  // any ".." step, even one that would stay inside
      {"/..", false},
      {std::string("/a\0.png", 7), false},
      {"/out/a.png", false},
      {"/.morva-image-validators.json", false},
      {"/sub/.morva-tmp-123", false},
      // The preference store with every file named after it, and the log.
      {"/prefs.sqlite3", false},
      {"/prefs.sqlite3-wal", false},
      {"/prefs.sqlite3-shm", false},
      {"/prefs.sqlite3-journal", false},
      {"/prefs.sqlite3.corrupt-1767225600", false},
      {"/prefs.sqlite3.corrupt-1767225600-2-wal", false},
      {"/prefs.sqlite3-wal.corrupt-1767225600", false},
      {"/player.log", false},
      {"/PREFS.SQLITE3", false},  // the same file on a case-insensitive file system
      {"/Player.Log", false},
      // Other spellings and links that reach them.
      {"/./prefs.sqlite3", false},
      {"//prefs.sqlite3", false},
      {"/sub/../prefs.sqlite3", false},
      {"/self/prefs.sqlite3-wal", false},  // a link to the folder itself
      {"/store-link.png", false},
      {"/sub/log-link.png", false},
      {"/validators-link.png", false},
      {"/dangling.png", false},  // would name the store's journal once it exists
      {"/img/hard.png", false},  // the store's file under a second name
      {"/sub", false},           // a folder, not a file
      // In a subfolder the same names are ordinary cache files.
      {"/img/prefs.sqlite3", true},
      {"/sub/player.log", true},
      {"/prefs.png", true},
      {"/players.log", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\"");
    DataFolderPath p = JoinDataFolderPath(folder, c.name);
    EXPECT_EQ(p.ok(), c.accepted) << p.refusal;
    if (c.accepted) {
      EXPECT_EQ(p.path.native(), folder.native() + c.name);
    }
  }
  for (const char* name : {"/prefs.sqlite3", "/player.log", "/store-link.png", "/img/hard.png"})
    EXPECT_NE(JoinDataFolderPath(folder, name).refusal.find("one of the game's own files"), std::string::npos)
        << name;
  // No data folder at all: nothing is accepted.
  EXPECT_FALSE(JoinDataFolderPath(dir / "missing", "/a.png").ok());
  EXPECT_FALSE(JoinDataFolderPath("", "/a.png").ok());
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Every file the app's own parts make in the data folder (the store with its
// WAL, SHM and journal, the copies of a damaged store and a damaged WAL, the
// log, the validators, a write's temporary file) is one the rule calls the
// game's own, so no name from outside reaches it.
TEST(DataFolderOwnFiles, EveryFileTheStoreTheLogAndTheCacheMakeIsOneTheRuleRefuses) {
  TempDir dir;
  const fs::path folder = dir / "data";
  fs::create_directories(folder);
  const fs::path store = folder / std::string(kPrefStoreFileName);
  Log log;
  {  // A store that crashed with its values in the WAL, whose header then got damaged.
    TempDir running;
    auto live = PrefStore::Open(running / std::string(kPrefStoreFileName), log);
    live->SetInt("level", 3);
    fs::copy_file(running / std::string(kPrefStoreFileName), store);
    fs::copy_file(running / (std::string(kPrefStoreFileName) + "-wal"), store.native() + "-wal");
    std::fstream wal(store.native() + "-wal", std::ios::in | std::ios::out | std::ios::binary);
    wal.write("garbage!", 8);
  }
  PrefStore::Open(store, log)->SetInt("level", 4);  // copies the damaged WAL aside
  {                                                 // Then the store itself got damaged, beside a WAL.
    std::ofstream(store, std::ios::binary | std::ios::trunc) << "not a database";
    std::ofstream(store.native() + "-wal") << "wal";
  }
  auto fresh = PrefStore::Open(store, log);  // moves both aside
  fresh->SetInt("level", 5);                 // a fresh WAL and SHM, kept open
  FileSink sink(folder / std::string(kLogFileName));
  sink.Write("a line");
  std::string error;
  ASSERT_TRUE(ImageValidators::Save(folder, "{}", error)) << error;
  std::string temporary;
  WriteHooks hooks;
  hooks.afterCreate = [&](const fs::path& temp) { temporary = temp.filename(); };
  ASSERT_EQ(
      WriteFileAtomically(folder / "cached.png", std::vector<uint8_t>{1}, IfExists::Keep, hooks).outcome,
      FileWrite::Outcome::Written);

  std::vector<std::string> names = Names(folder);
  names.push_back(temporary);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    if (name == "cached.png") {
      EXPECT_TRUE(JoinDataFolderPath(folder, "/" + name).ok());
      continue;
    }
    EXPECT_TRUE(IsGameOwnedFile(name));
    EXPECT_FALSE(JoinDataFolderPath(folder, "/" + name).ok());
  }
  // Every kind was made.
  for (const char* made :
       {R"(player\.log)", R"(\.morva-image-validators\.json)", R"(\.morva-tmp-.*)", R"(prefs\.sqlite3)",
        R"(prefs\.sqlite3-wal)", R"(prefs\.sqlite3-shm)", R"(prefs\.sqlite3-wal\.corrupt-\d+)",
        R"(prefs\.sqlite3\.corrupt-\d+)", R"(prefs\.sqlite3\.corrupt-\d+-wal)"}) {
    const std::regex pattern(made);
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [&](const std::string& n) { return std::regex_match(n, pattern); }),
              1)
        << made;
  }
  EXPECT_EQ(temporary.rfind(".morva-tmp-", 0), 0u);
}

TEST(DataFolderWrite, AWriteNeverReplacesAFileThatIsThereUnlessAskedTo) {
  TempDir dir;
  const std::vector<uint8_t> bytes{'n', 'e', 'w'};
  EXPECT_EQ(WriteFileAtomically(dir / "a.png", bytes).outcome, FileWrite::Outcome::Written);
  EXPECT_EQ(FileText(dir / "a.png"), "new");
  std::ofstream(dir / "b.png") << "old";
  EXPECT_EQ(WriteFileAtomically(dir / "b.png", bytes).outcome, FileWrite::Outcome::AlreadyThere);
  EXPECT_EQ(FileText(dir / "b.png"), "old");
  EXPECT_EQ(WriteFileAtomically(dir / "b.png", bytes, IfExists::Replace).outcome,
            FileWrite::Outcome::Written);
  EXPECT_EQ(FileText(dir / "b.png"), "new");
  FileWrite missing = WriteFileAtomically(dir / "no-folder" / "c.png", bytes);
  EXPECT_EQ(missing.outcome, FileWrite::Outcome::Failed);
  EXPECT_FALSE(missing.error.empty());
  // Nothing but the two files is left behind.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.png"}));
}

// The helper's `cache-write` mode, its standard output on a pipe.
class CacheWriter {
 public:
  CacheWriter(const fs::path& folder, const std::string& name, size_t bytes, const std::string& fault) {
    int fds[2], in[2];
    if (pipe(fds) != 0) return;
    if (pipe(in) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[0]);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    std::string helper = MORVA_TEST_HELPER, mode = "cache-write", f = folder.native(), n = name,
                b = std::to_string(bytes), x = fault;
    char* argv[] = {helper.data(), mode.data(), f.data(), n.data(), b.data(), x.data(), nullptr};
    if (posix_spawn(&pid_, helper.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    close(in[0]);
    out_ = fdopen(fds[0], "r");
    in_ = fdopen(in[1], "w");
  }
  ~CacheWriter() {
    Kill();
    if (out_) fclose(out_);
    if (in_) fclose(in_);
  }
  void Send(const std::string& line) {
    if (!in_) return;
    fputs((line + "\n").c_str(), in_);
    fflush(in_);
  }
  std::string Line() {
    char line[4096];
    if (!out_ || !fgets(line, sizeof line, out_)) return "";
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
};

TEST(DataFolderWriteFaults, AKillBetweenSyncAndRenameLeavesTheOldFileOrNone) {
  for (bool hadOld : {false, true}) {
    SCOPED_TRACE(hadOld ? "an old file was there" : "no file before");
    TempDir dir;
    if (hadOld) std::ofstream(dir / "a.png") << "old";
    {
      CacheWriter writer(dir.path(), "/a.png", 256 * 1024, "crash-before-rename");
      ASSERT_EQ(writer.Line(), "synced");
      writer.Kill();
    }
    if (hadOld) {
      EXPECT_EQ(FileText(dir / "a.png"), "old");
    } else {
      EXPECT_FALSE(fs::exists(dir / "a.png"));
    }
    // The interrupted write left only a temporary file, which the sweep removes.
    SweepTemporaryFiles(dir.path());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
    EXPECT_EQ(names, hadOld ? std::vector<std::string>{"a.png"} : std::vector<std::string>{});
  }
}

std::vector<std::string> TemporaryFiles(const fs::path& dir) {
  std::vector<std::string> names;
  for (const std::string& name : Names(dir))
    if (name.rfind(".morva-tmp-", 0) == 0) names.push_back(name);
  return names;
}

TEST(DataFolderSweep, ASweepLeavesAnotherProcesssWriteInProgressAloneAndItLandsWhole) {
  TempDir dir;
  std::ofstream(dir / "old.png") << "cached";
  CacheWriter writer(dir.path(), "/a.png", 256 * 1024, "hold-before-rename");
  ASSERT_EQ(writer.Line(), "synced");
  const std::vector<std::string> inProgress = TemporaryFiles(dir.path());
  ASSERT_EQ(inProgress.size(), 1u);
  // This process is the other game: its catalogue arrives and it sweeps.
  SweepTemporaryFiles(dir.path());
  EXPECT_EQ(TemporaryFiles(dir.path()), inProgress);
  writer.Send("go");
  EXPECT_EQ(writer.Line(), "outcome Written ");
  EXPECT_EQ(FileText(dir / "a.png"), std::string(256 * 1024, 'x'));
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"a.png", "old.png"}));
}

TEST(DataFolderSweep, ASweepBeforeTheWriterLocksItsFileIsNoticedAndTheWriteStartsAgain) {
  TempDir dir;
  std::vector<std::string> created;
  WriteHooks hooks;
  // The sweep comes between the file's creation and its lock, once.
  hooks.afterCreate = [&](const fs::path& temp) {
    created.push_back(temp.filename());
    if (created.size() == 1) {
      SweepTemporaryFiles(dir.path());
      EXPECT_FALSE(fs::exists(temp));
    }
  };
  const std::vector<uint8_t> bytes{'n', 'e', 'w'};
  FileWrite w = WriteFileAtomically(dir / "a.png", bytes, IfExists::Keep, hooks);
  EXPECT_EQ(w.outcome, FileWrite::Outcome::Written) << w.error;
  ASSERT_EQ(created.size(), 2u);
  EXPECT_NE(created[0], created[1]);
  EXPECT_EQ(FileText(dir / "a.png"), "new");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.png"});
}

TEST(DataFolderWriteFaults, AFullDiskOrReadOnlyFolderFailsAndLeavesNoPartialFile) {
  struct Case {
    const char* fault;
    size_t bytes;
  };
  for (auto [fault, bytes] : {Case{"full", 64 * 1024}, {"read-only", 100}, {"file-size-limit", 8 * 1024}}) {
    SCOPED_TRACE(fault);
    TempDir dir;
    CacheWriter writer(dir.path(), "/a.png", bytes, fault);
    std::string outcome = writer.Line();
    if (outcome.rfind("unsupported", 0) == 0) {
      std::printf("%s: %s; not checked here\n", fault, outcome.c_str());
      continue;
    }
    EXPECT_EQ(outcome.rfind("outcome Failed ", 0), 0u) << outcome;
    EXPECT_EQ(writer.Line(), "files");  // nothing left in the folder
    EXPECT_FALSE(fs::exists(dir / "a.png"));
  }
}

}  // namespace
}  // namespace morva
