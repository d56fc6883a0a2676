// Scene loading: reading, checking and building a scene file of 2,000
// objects. The file is generated once into a temporary assets folder; each
// iteration loads it into a fresh engine through a fresh SceneFolder, so the
// timed part is what a first load costs: reading the file, parsing and
// checking the JSON, creating the objects and components, applying the
// fields (references included) and running the creation and enable hooks.
// Making and tearing down the engine is outside the timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/core/engine.h"
#include "platform/reflect/builder.h"
#include "platform/scene/registry.h"
#include "platform/scene/scene_file.h"

namespace {

namespace fs = std::filesystem;
using morva::Behaviour;
using morva::Component;
using morva::ComponentRegistry;
using morva::Engine;
using morva::GameObject;
using morva::Json;
using morva::ManualClock;
using morva::MemorySink;
using morva::Ref;
using morva::SceneFolder;
using morva::TypeBuilder;
using morva::Vec3;

// A behaviour with the usual mix of fields, and creation hooks that do a
// little work, as game components do.
class BenchLight : public Behaviour {
  MORVA_COMPONENT(BenchLight, Behaviour)
 public:
  int count = 0;
  float intensity = 1;
  std::string label;
  Vec3 offset{};
  Ref<GameObject> target;
  std::vector<Ref<GameObject>> chain;
  int woken = 0;

 protected:
  void Awake() override { woken += target ? 1 : 0; }
  void OnEnable() override { ++woken; }
};

MORVA_DEFINE_COMPONENT(BenchLight)
void BenchLight::Describe(TypeBuilder<BenchLight>& t) {
  t.Field("count", &BenchLight::count)
      .Field("intensity", &BenchLight::intensity)
      .Field("label", &BenchLight::label)
      .Field("offset", &BenchLight::offset)
      .Field("target", &BenchLight::target)
      .Field("chain", &BenchLight::chain);
}

// A plain component that refers to a behaviour.
class BenchSocket : public Component {
  MORVA_COMPONENT(BenchSocket, Component)
 public:
  int weight = 0;
  Ref<BenchLight> light;
};

MORVA_DEFINE_COMPONENT(BenchSocket)
void BenchSocket::Describe(TypeBuilder<BenchSocket>& t) {
  t.Field("weight", &BenchSocket::weight).Field("light", &BenchSocket::light);
}

constexpr int kRoots = 20, kChildren = 9, kGrandchildren = 10;  // 20 * (1 + 9 * (1 + 10)) = 2,000
constexpr int kObjects = kRoots * (1 + kChildren * (1 + kGrandchildren));

// One object entry: a pose, a light referring back to `previous` and to its
// parent, and on every other object a socket referring to the parent's light.
Json Entry(const std::string& name, const std::string& path, const std::string& parent,
           const std::string& previous, int i) {
  Json light = {{"type", "BenchLight"},
                {"fields",
                 {{"count", i},
                  {"intensity", 0.5 + i % 7},
                  {"label", "light " + std::to_string(i)},
                  {"offset", {i % 3, i % 5, i % 11}},
                  {"target", previous.empty() ? Json(nullptr) : Json(previous)},
                  {"chain", parent.empty() ? Json::array() : Json::array({parent, path})}}}};
  Json components = Json::array({light});
  if (!parent.empty() && i % 2 == 1)
    components.push_back({{"type", "BenchSocket"}, {"fields", {{"weight", i % 13}, {"light", parent}}}});
  return {{"name", name},
          {"layer", i % 32},
          {"position", {i * 0.5, 1.0, -i * 0.25}},
          {"euler", {0, (i * 15) % 360, 0}},
          {"scale", {1, 1, 1}},
          {"components", components}};
}

// Writes an object entry the way scene files are laid out by hand: the
// object's own keys on one line, each child on a line of its own below it.
void Layout(const Json& entry, int depth, std::string& out) {
  Json own = entry;
  own.erase("children");
  std::string line = own.dump();
  auto kids = entry.find("children");
  if (kids == entry.end() || kids->empty()) {
    out += line;
    return;
  }
  line.pop_back();  // the closing brace
  out += line + ", \"children\": [\n";
  for (size_t k = 0; k < kids->size(); ++k) {
    out.append(2 * (depth + 1), ' ');
    Layout((*kids)[k], depth + 1, out);
    out += k + 1 < kids->size() ? ",\n" : "]}";
  }
}

std::string GenerateScene() {
  Json objects = Json::array();
  int i = 0;
  std::string previous;
  for (int r = 0; r < kRoots; ++r) {
    const std::string rootPath = "/Root" + std::to_string(r);
    Json root = Entry("Root" + std::to_string(r), rootPath, "", previous, i++);
    previous = rootPath;
    Json kids = Json::array();
    for (int c = 0; c < kChildren; ++c) {
      const std::string childPath = rootPath + "/Child" + std::to_string(c);
      Json child = Entry("Child" + std::to_string(c), childPath, rootPath, previous, i++);
      previous = childPath;
      Json grandkids = Json::array();
      for (int g = 0; g < kGrandchildren; ++g) {
        const std::string leafPath = childPath + "/Leaf" + std::to_string(g);
        grandkids.push_back(Entry("Leaf" + std::to_string(g), leafPath, childPath, previous, i++));
        previous = leafPath;
      }
      child["children"] = std::move(grandkids);
      kids.push_back(std::move(child));
    }
    root["children"] = std::move(kids);
    objects.push_back(std::move(root));
  }
  std::string out = "{\n\"name\": \"Big\",\n\"objects\": [\n";
  for (size_t r = 0; r < objects.size(); ++r) {
    Layout(objects[r], 0, out);
    out += r + 1 < objects.size() ? ",\n" : "\n]}\n";
  }
  return out;
}

void BM_LoadScene2000(benchmark::State& state) {
  const fs::path assets = fs::temp_directory_path() / ("morva-bench-scene-" + std::to_string(::getpid()));
  const fs::path scenes = assets / "scenes";
  fs::create_directories(scenes);
  const std::string text = GenerateScene();
  { std::ofstream(scenes / "Big.json", std::ios::binary) << text; }
  ComponentRegistry registry;
  registry.Add<BenchLight>();
  registry.Add<BenchSocket>();

  // One load outside the timing, to make sure the file is what we mean.
  {
    auto log = std::make_shared<MemorySink>();
    Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
    engine.log().AddSink(log);
    engine.SetSceneProvider(std::make_shared<SceneFolder>(scenes, registry, engine.log()));
    const bool loaded = engine.LoadSceneNow("Big");
    const size_t entries = engine.objects().liveCount();  // objects and components
    if (!loaded || !log->Lines().empty() || engine.FindPath("/Root19/Child8/Leaf9") == nullptr) {
      const std::string why = log->Lines().empty() ? "the generated scene did not load" : log->Lines()[0];
      state.SkipWithError(why.c_str());
      fs::remove_all(assets);
      return;
    }
    state.counters["objects"] = static_cast<double>(kObjects);
    state.counters["components"] = static_cast<double>(entries - kObjects);
    state.counters["file_kB"] = static_cast<double>(text.size()) / 1024.0;
  }

  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<Engine>(Engine::Options{std::make_unique<ManualClock>()});
    engine->SetSceneProvider(std::make_shared<SceneFolder>(scenes, registry, engine->log()));
    state.ResumeTiming();

    benchmark::DoNotOptimize(engine->LoadSceneNow("Big"));

    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
  fs::remove_all(assets);
}
// The reading part alone: the file read, parsed and checked into a document,
// nothing built.
void BM_ReadScene2000(benchmark::State& state) {
  const fs::path file =
      fs::temp_directory_path() / ("morva-bench-read-" + std::to_string(::getpid()) + ".json");
  { std::ofstream(file, std::ios::binary) << GenerateScene(); }
  ComponentRegistry registry;
  registry.Add<BenchLight>();
  registry.Add<BenchSocket>();
  for (auto _ : state) {
    morva::SceneParseResult r = morva::ParseSceneFile(file, registry);
    if (!r.document) {
      state.SkipWithError(r.error.c_str());
      break;
    }
    benchmark::DoNotOptimize(r.document.get());
  }
  fs::remove(file);
}

// With --benchmark_repetitions=N the fastest run is reported too ("_min"):
// on a shared machine it is the figure least disturbed by other work.
double Fastest(const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); }
BENCHMARK(BM_LoadScene2000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ReadScene2000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

}  // namespace
