// Cost of the preference store's calls on a real file: a write is one
// committed WAL transaction, a read is a lookup in the in-memory mirror, and
// opening checks the file, takes the write lock to create the table (or find
// it made) and loads every value.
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

// Opening on an empty folder: the file, WAL mode and the table are made.
void BM_PrefOpenFresh(benchmark::State& state) {
  BenchDir dir;
  morva::Log log;
  for (auto _ : state) {
    state.PauseTiming();
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(dir.file().string() + suffix, ec);
    state.ResumeTiming();
    benchmark::DoNotOptimize(morva::PrefStore::Open(dir.file(), log));
  }
}
BENCHMARK(BM_PrefOpenFresh);

// Opening a store of `kKeys` values that a game closed.
void BM_PrefOpenExisting(benchmark::State& state) {
  BenchDir dir;
  morva::Log log;
  {
    auto store = morva::PrefStore::Open(dir.file(), log);
    for (const auto& key : Keys()) store->SetString(key, "a value of some length");
  }
  for (auto _ : state) benchmark::DoNotOptimize(morva::PrefStore::Open(dir.file(), log));
}
BENCHMARK(BM_PrefOpenExisting);

}  // namespace
