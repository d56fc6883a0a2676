// Cost of the preference store's calls on a real file: a write is one
// committed WAL transaction, a read is a lookup in the in-memory mirror.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/prefs/pref_store.h"

namespace {

constexpr int kKeys = 64;

// A scratch directory holding the store file, removed afterwards.
class BenchDir {
 public:
  BenchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morva-bench-prefs-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~BenchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::filesystem::path file() const { return path_ / "prefs.db"; }

 private:
  std::filesystem::path path_;
};

std::vector<std::string> Keys() {
  std::vector<std::string> keys;
  for (int i = 0; i < kKeys; ++i) keys.push_back("setting." + std::to_string(i));
  return keys;
}

void BM_PrefWrite(benchmark::State& state) {
  BenchDir dir;
  morva::Log log;
  auto store = morva::PrefStore::Open(dir.file(), log);
  const auto keys = Keys();
  int i = 0;
  for (auto _ : state) {
    store->SetInt(keys[static_cast<size_t>(i % kKeys)], i);
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrefWrite);

void BM_PrefRead(benchmark::State& state) {
  BenchDir dir;
  morva::Log log;
  auto store = morva::PrefStore::Open(dir.file(), log);
  const auto keys = Keys();
  for (int i = 0; i < kKeys; ++i) store->SetInt(keys[static_cast<size_t>(i)], i);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(store->GetInt(keys[static_cast<size_t>(i % kKeys)]));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrefRead);

}  // namespace
