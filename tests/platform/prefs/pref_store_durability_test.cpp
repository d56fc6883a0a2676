// A write the store has reported as done must survive the process being
// killed right after. A child process writes in a loop and reports each
// finished write; it is killed mid-stream and the file is checked.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/core/log.h"
#include "platform/prefs/pref_store.h"
#include "tests/platform/prefs/prefs_test_support.h"

extern char** environ;

namespace morva {
namespace {

using testing::RawDb;
using testing::TempDir;

// The helper running `prefs-writer`, with its standard output on a pipe.
class Writer {
 public:
  Writer(const std::filesystem::path& file, long count) {
    int fds[2];
    if (pipe(fds) != 0) {
      ADD_FAILURE() << "pipe failed";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::string helper = MORVA_TEST_HELPER, mode = "prefs-writer", path = file.string(),
                countText = std::to_string(count);
    char* argv[] = {helper.data(), mode.data(), path.data(), countText.data(), nullptr};
    int rc = posix_spawn(&pid_, helper.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      ADD_FAILURE() << "cannot start " << helper << ": " << std::strerror(rc);
      close(fds[0]);
      pid_ = -1;
      return;
    }
    out_ = fdopen(fds[0], "r");
  }
  ~Writer() {
    Kill();
    if (out_ != nullptr) fclose(out_);
  }

  // The next index the child reported, or -1 at end of output.
  long NextIndex() {
    char line[64];
    if (out_ == nullptr || fgets(line, sizeof line, out_) == nullptr) return -1;
    return std::strtol(line, nullptr, 10);
  }

  // Kills the child with SIGKILL and reaps it; returns how it ended.
  int Kill() {
    if (pid_ <= 0) return status_;
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    pid_ = -1;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  FILE* out_ = nullptr;
};

TEST(PrefStoreDurability, EveryReportedWriteSurvivesSigkill) {
  TempDir dir;
  auto file = dir / "prefs.db";
  Writer writer(file, 1000000);

  long last = -1;
  while (last < 500) {
    long index = writer.NextIndex();
    ASSERT_EQ(index, last + 1) << "the writer stopped early";
    last = index;
  }
  int status = writer.Kill();
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  // Lines already in the pipe were reported before the kill and count too.
  for (long index; (index = writer.NextIndex()) >= 0;) {
    ASSERT_EQ(index, last + 1);
    last = index;
  }

  {
    RawDb raw(file);
    EXPECT_EQ(raw.Scalar("PRAGMA integrity_check"), "ok");
  }
  Log log;
  auto sink = std::make_shared<MemorySink>();
  log.AddSink(sink);
  auto store = PrefStore::Open(file, log);
  EXPECT_TRUE(sink->Lines().empty());
  for (long i = 0; i <= last; ++i) {
    std::string index = std::to_string(i);
    if (i % 2 == 0) {
      ASSERT_EQ(store->GetInt("k" + index, -1), i);
    } else {
      ASSERT_EQ(store->GetString("s" + index), "value " + index);
    }
  }
  // At most the one write in flight at the kill may have landed beyond that.
  EXPECT_LE(store->All().size(), static_cast<size_t>(last + 2));
}

}  // namespace
}  // namespace morva
