// Files in the data folder under names from outside: which names the join
// accepts, and writes that leave the old file or none, never a partial one,
// under a crash, a full disk and a read-only folder (each in a child process
// that the test starts and, for the crash, kills between sync and rename).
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
#include <string>
#include <vector>

#include "platform/device/data_folder.h"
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\"");
    DataFolderPath p = JoinDataFolderPath(folder, c.name);
    EXPECT_EQ(p.ok(), c.accepted) << p.refusal;
    if (c.accepted) {
      EXPECT_EQ(p.path.native(), folder.native() + c.name);
    }
  }
  // No data folder at all: nothing is accepted.
  EXPECT_FALSE(JoinDataFolderPath(dir / "missing", "/a.png").ok());
  EXPECT_FALSE(JoinDataFolderPath("", "/a.png").ok());
}

TEST(DataFolderWrite, AWriteNeverReplacesAFileThatIsThereUnlessAskedTo) {
  TempDir dir;
  const std::vector<uint8_t> bytes{'n', 'e', 'w'};
  EXPECT_EQ(WriteFileAtomically(dir / "a.png", bytes).outcome, FileWrite::Outcome::Written);
  EXPECT_EQ(FileText(dir / "a.png"), "new");
  std::ofstream(dir / "b.png") << "old";
  EXPECT_EQ(WriteFileAtomically(dir / "b.png", bytes).outcome, FileWrite::Outcome::AlreadyThere);
  EXPECT_EQ(FileText(dir / "b.png"), "old");
  EXPECT_EQ(WriteFileAtomically(dir / "b.png", bytes, IfExists::Replace).outcome, FileWrite::Outcome::Written);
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
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::string helper = MORVA_TEST_HELPER, mode = "cache-write", f = folder.native(), n = name,
                b = std::to_string(bytes), x = fault;
    char* argv[] = {helper.data(), mode.data(), f.data(), n.data(), b.data(), x.data(), nullptr};
    if (posix_spawn(&pid_, helper.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    out_ = fdopen(fds[0], "r");
  }
  ~CacheWriter() {
    Kill();
    if (out_) fclose(out_);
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
