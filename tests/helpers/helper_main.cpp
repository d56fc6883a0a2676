// A child program for tests that need a second process: one they can start,
// talk to through its standard streams, and kill at a moment of their choosing.
//
//   morva_test_helper <mode> [arguments...]
//
// Each mode is one function below; add a mode by adding an entry to kModes.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/log.h"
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

struct Mode {
  std::string_view name;
  int (*run)(int argc, char** argv);
};

constexpr Mode kModes[] = {
    {"prefs-writer", PrefsWriter},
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
