// The more-games cache on 30 promotion images (bench/promo_images.h, half
// PNG and half JPEG, 512 x 512) from a loopback nginx:
//   * a first launch filling the cache: the activator, the catalogue, every
//     image fetched, decoded, re-encoded as PNG and written (temporary file,
//     sync, rename) until all 30 are counted, against `curl --parallel`
//     downloading the same 30 files in the same iteration;
//   * a second launch on that cache: each image asked with the validators
//     nginx gave, answered 304, counted without a write. The counters give the
//     image body bytes of each launch and their ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "bench/bench_support.h"
#include "bench/promo_nginx.h"
#include "engagement/more_g_manager.h"
#include "formats/deployment_settings.h"
#include "imports/imports.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/net/curl_http.h"

namespace morva::bench {
namespace {

// The activator and a catalogue of the 30 images, beside them in nginx's root.
bool ServeMoreGamesCatalogue(promo::PromoNginx& nginx) {
  nlohmann::json all = nlohmann::json::array();
  for (size_t i = 0; i < nginx.names().size(); ++i)
    all.push_back({{"gameIdentifier", "promo" + std::to_string(i)},
                   {"gameState", true},
                   {"textureFullName", "/promo" + std::to_string(i) + ".png"},
                   {"advertisingImageLink", nginx.urls()[i]},
                   {"destinationLink", "https://store.example/" + std::to_string(i)}});
  std::ofstream(nginx.htmlDir() / "bench-activator.txt") << "TRUE";
  std::ofstream(nginx.htmlDir() / "bench-catalogue.json") << nlohmann::json{{"allData", all}}.dump();
  return true;
}

struct LaunchFigures {
  bool ok = false;
  double seconds = 0;
  long long imageBytes = 0;
  int notModified = 0;
};

// One launch on `dataDir` until every promoted image is counted.
LaunchFigures LaunchUntilCached(promo::PromoNginx& nginx, const std::filesystem::path& dataDir) {
  LaunchFigures f;
  Engine engine(ManualOptions());
  CurlHttp::Install(engine);
  auto device = std::make_shared<Device>();
  device->dataDir = dataDir;
  auto settings = std::make_shared<DeploymentSettings>();
  settings->moreGamesActivatorLink = nginx.baseUrl() + "bench-activator.txt";
  settings->moreGamesCatalogueLink = nginx.baseUrl() + "bench-catalogue.json";
  Imports::Parts parts;
  parts.http = engine.SharedService<Http>();
  parts.device = device;
  parts.deployment = settings;
  ProvideImports(engine, std::move(parts));
  const auto start = std::chrono::steady_clock::now();
  auto* m = engine.CreateObject("MoreGames")->AddComponent<MoreGManager>();
  const FieldInfo* counted = m->Type().FindField("texturesReady");
  const auto limit = start + std::chrono::seconds(60);
  while (counted->get(*m).size() < static_cast<size_t>(nginx.count())) {
    if (std::chrono::steady_clock::now() > limit) return f;
    engine.Step(kFrame);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.imageBytes = m->Type().FindField("imageBytesReceived")->get(*m).get<long long>();
  f.notModified = m->Type().FindField("notModifiedAnswers")->get(*m).get<int>();
  f.ok = true;
  return f;
}

std::filesystem::path FreshDataDir() {
  char templ[] = "/tmp/morva-bench-cache-XXXXXX";
  return ::mkdtemp(templ) ? std::filesystem::path(templ) : std::filesystem::path();
}

void BM_MoreGamesCacheFill30VsCurl(benchmark::State& state) {
  promo::PromoNginx& nginx = promo::PromoNginx::Get();
  if (!nginx.ok() || !ServeMoreGamesCatalogue(nginx)) {
    state.SkipWithError("nginx could not be started");
    return;
  }
  const std::string curl = "curl --silent --fail --parallel --parallel-max 30 --config " +
                           nginx.curlList().string() + " >/dev/null 2>&1";
  double curlTotal = 0, fillTotal = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto c0 = std::chrono::steady_clock::now();
    if (std::system(curl.c_str()) != 0) state.SkipWithError("curl failed");
    curlTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - c0).count();
    const std::filesystem::path dir = FreshDataDir();
    state.ResumeTiming();
    LaunchFigures f = LaunchUntilCached(nginx, dir);
    state.PauseTiming();
    if (!f.ok) state.SkipWithError("the cache did not fill within 60 s");
    fillTotal += f.seconds;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["curl_ms"] = curlTotal / n * 1e3;
  state.counters["fill_ms"] = fillTotal / n * 1e3;
  state.counters["fill_vs_curl"] = curlTotal > 0 ? fillTotal / curlTotal : 0;
}
BENCHMARK(BM_MoreGamesCacheFill30VsCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_MoreGamesSecondLaunch30(benchmark::State& state) {
  promo::PromoNginx& nginx = promo::PromoNginx::Get();
  if (!nginx.ok() || !ServeMoreGamesCatalogue(nginx)) {
    state.SkipWithError("nginx could not be started");
    return;
  }
  const std::filesystem::path dir = FreshDataDir();
  LaunchFigures first = LaunchUntilCached(nginx, dir);
  if (!first.ok) {
    state.SkipWithError("the first launch did not fill the cache");
    return;
  }
  LaunchFigures second;
  for (auto _ : state) {
    second = LaunchUntilCached(nginx, dir);
    if (!second.ok) state.SkipWithError("the second launch did not count every image");
  }
  state.counters["first_image_bytes"] = static_cast<double>(first.imageBytes);
  state.counters["second_image_bytes"] = static_cast<double>(second.imageBytes);
  state.counters["second_vs_first"] =
      first.imageBytes > 0 ? static_cast<double>(second.imageBytes) / static_cast<double>(first.imageBytes)
                           : 0;
  state.counters["not_modified"] = second.notModified;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_MoreGamesSecondLaunch30)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
}  // namespace morva::bench
