// A child program for tests that need a second process: one they can start,
// talk to through its standard streams, and kill at a moment of their choosing.
//
//   morva_test_helper <mode> [arguments...]
//
// Each mode is one function below; add a mode by adding an entry to kModes.
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/log.h"
#include "platform/device/data_folder.h"
#include "platform/prefs/pref_store.h"

namespace {

// prefs-writer <file> <count>: opens the preference store at <file> and makes
// <count> writes, alternating SetInt("k<i>", i) for even i and
// SetString("s<i>", "value <i>") for odd i. After each write returns, prints
// "<i>" on its own line and flushes, so that every index the parent has read
// is a write the store has reported as done.
int PrefsWriter(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s prefs-writer <file> <count>\n", argv[0]);
    return 2;
  }
  morva::Log log;
  log.AddSink(std::make_shared<morva::StderrSink>());
  auto store = morva::PrefStore::Open(argv[2], log);
  const long count = std::strtol(argv[3], nullptr, 10);
  for (long i = 0; i < count; ++i) {
    std::string index = std::to_string(i);
    if (i % 2 == 0) {
      store->SetInt("k" + index, static_cast<int>(i));
    } else {
      store->SetString("s" + index, "value " + index);
    }
    std::printf("%ld\n", i);
    std::fflush(stdout);
  }
  return 0;
}

// cache-write <folder> <name> <bytes> <fault>: writes <bytes> bytes of 'x'
// to <folder>/<name> with WriteFileAtomically, the way the image cache
// writes its files, under one fault:
//   none                 a plain write;
//   crash-before-rename  prints "synced" and flushes once the temporary file
//                        is written and synced, then waits to be killed;
//   hold-before-rename   prints "synced" likewise, then waits for a line on
//                        its standard input before it renames (a write in
//                        progress for as long as the parent likes);
//   full                 <folder> is a fresh 16 KiB tmpfs (a private mount);
//   read-only            <folder> is a fresh read-only tmpfs;
//   file-size-limit      the process may not write files over 1 KiB.
// Then prints "outcome Written|AlreadyThere|Failed <error>" and
// "files <name>..." (what <folder> holds afterwards). A fault the machine
// cannot set up (no private mounts) prints "unsupported <why>", exit 3.
int CacheWrite(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s cache-write <folder> <name> <bytes> <fault>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[2];
  const std::string name = argv[3], fault = argv[5];
  const std::vector<uint8_t> bytes(std::strtoul(argv[4], nullptr, 10), 'x');
  if (fault == "full" || fault == "read-only") {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      std::printf("unsupported %s\n", std::strerror(errno));
      return 3;
    }
    const unsigned long flags = fault == "read-only" ? MS_RDONLY : 0;
    if (::mount("tmpfs", folder.c_str(), "tmpfs", flags, "size=16k") != 0) {
      std::printf("unsupported %s\n", std::strerror(errno));
      return 3;
    }
  }
  if (fault == "file-size-limit") {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1024, 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  morva::WriteHooks hooks;
  if (fault == "crash-before-rename") {
    hooks.beforeRename = [] {
      std::printf("synced\n");
      std::fflush(stdout);
      for (;;) ::pause();
    };
  }
  if (fault == "hold-before-rename") {
    hooks.beforeRename = [] {
      std::printf("synced\n");
      std::fflush(stdout);
      char line[64];
      if (!std::fgets(line, sizeof line, stdin)) std::exit(4);
    };
  }
  morva::FileWrite w = morva::WriteFileAtomically(folder / name.substr(name.front() == '/' ? 1 : 0), bytes,
                                                  morva::IfExists::Keep, hooks);
  const char* outcome = w.outcome == morva::FileWrite::Outcome::Written        ? "Written"
                        : w.outcome == morva::FileWrite::Outcome::AlreadyThere ? "AlreadyThere"
                                                                               : "Failed";
  std::printf("outcome %s %s\nfiles", outcome, w.error.c_str());
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    std::printf(" %s", it->path().filename().c_str());
  std::printf("\n");
  return 0;
}

struct Mode {
  std::string_view name;
  int (*run)(int argc, char** argv);
};

constexpr Mode kModes[] = {
    {"prefs-writer", PrefsWriter},
    {"cache-write", CacheWrite},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2) {
    for (const Mode& mode : kModes) {
      if (mode.name == argv[1]) return mode.run(argc, argv);
    }
  }
  std::fprintf(stderr, "usage: %s <mode> [arguments...]\nmodes:", argv[0]);
  for (const Mode& mode : kModes) {
    std::fprintf(stderr, " %.*s", static_cast<int>(mode.name.size()), mode.name.data());
  }
  std::fprintf(stderr, "\n");
  return 2;
}
