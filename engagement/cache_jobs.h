#pragma once
// The image cache's work off the main thread: encoding a downloaded image
// and writing it, and saving the validators store.
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "platform/core/background.h"
#include "platform/core/engine.h"
#include "platform/device/data_folder.h"
#include "platform/image/image.h"
#include "platform/image/picture_budget.h"

namespace morva {

struct CacheJobResult {
  std::string error;  // the encoder's, when it failed
  FileWrite write;
};

// Encodes `image` as PNG and writes it to `target` unless a file is there
// (looked for first: then nothing is encoded).
// `picture` (the image's permit, platform/image/picture_budget.h) goes with
// the job, once the picture has been written and freed.
std::function<CacheJobResult()> EncodeAndWriteJob(RgbaImage image, std::filesystem::path target,
                                                  PicturePermit picture = {});
// Saves the validators store's text; the result is the error text, or empty.
std::function<std::string()> SaveValidatorsJob(std::filesystem::path folder, std::string text);

// `co_await RunCacheJob(engine, job)` runs the job on a background worker
// and gives its result back on the main thread.
template <class R>
BackgroundJob<R> RunCacheJob(Engine& engine, std::function<R()> job) {
  return RunOffMainThread(engine, std::move(job));
}

}  // namespace morva
