#pragma once
// The image cache's work off the main thread: encoding a downloaded image
// and writing it, and saving the validators store.
#include <filesystem>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/core/engine.h"
#include "platform/device/data_folder.h"
#include "platform/image/image.h"

namespace morva {

struct CacheJobResult {
  std::string error;  // the encoder's, when it failed
  FileWrite write;
};

// Encodes `image` as PNG and writes it to `target` unless a file is there.
std::function<CacheJobResult()> EncodeAndWriteJob(RgbaImage image, std::filesystem::path target);
// Saves the validators store's text; the result is the error text, or empty.
std::function<std::string()> SaveValidatorsJob(std::filesystem::path folder, std::string text);

// `co_await RunCacheJob(engine, fn)` gives fn's result.
template <class F>
struct ReadyCacheJob {
  std::invoke_result_t<F> value;
  bool await_ready() const noexcept { return true; }
  void await_suspend(Routine::Handle) const noexcept {}
  auto await_resume() { return std::move(value); }
};

template <class F>
ReadyCacheJob<F> RunCacheJob(Engine&, F fn) {
  return ReadyCacheJob<F>{fn()};
}

}  // namespace morva
