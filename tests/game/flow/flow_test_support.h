#pragma once
// The world the game-flow tests run in: one engine on a manual clock with a
// preference store in a temporary folder, a device, a store-review prompt
// that counts what it is asked, the log captured in memory, and the game's
// own scene files from assets/scenes behind a SceneFolder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imports/imports.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/prefs/pref_store.h"
#include "platform/scene/registry.h"
#include "platform/sdk/store_review.h"

namespace morva::flow_test {

// Counts the two questions; `disabled` is the player's do-not-ask-again.
class FakeStoreReview final : public sdk::StoreReview {
 public:
  bool disabled = false;
  int queries = 0;
  int requests = 0;
  bool IsRatingRequestDisabled() override {
    ++queries;
    return disabled;
  }
  void RequestRating() override { ++requests; }
};

// A folder of its own, removed with what is in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// One world. Tests usually get it through FlowTest; a table of cases that
// each need a fresh launch makes one per case.
class FlowWorld {
 public:
  FlowWorld();
  FlowWorld(const FlowWorld&) = delete;
  FlowWorld& operator=(const FlowWorld&) = delete;

  // Loads one of the game's scenes now (outside a frame); its start hooks
  // run in the next frame.
  void Load(std::string_view scene);
  // Runs `frames` frames of `dt` seconds of real time each.
  void Frames(int frames = 1, double dt = 1.0 / 60.0);
  // Runs frames of `dt` until `seconds` of real time have passed.
  void RunFor(double seconds, double dt = 0.25);

  GameObject* At(std::string_view path) const;
  // Whether the object at `path` is active in the hierarchy (fails the test
  // when there is none).
  bool Active(std::string_view path) const;
  // Whether the AudioSource on the object at `path` is enabled.
  bool SourceEnabled(std::string_view path) const;
  // Removes the long-lived controllers, as if the scene did not carry them
  // (runs one frame).
  void RemoveAdController();
  void RemoveRatingController();

  int Pref(std::string_view key) const { return prefs->GetInt(key); }
  void SetPref(std::string_view key, int value) { prefs->SetInt(key, value); }
  size_t LogCount(std::string_view fragment) const { return log->Count(fragment); }
  float timeScale() const { return engine.time().timeScale(); }
  const std::string& scene() const { return engine.activeSceneName(); }

  std::shared_ptr<MemorySink> log = std::make_shared<MemorySink>();
  Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
  ScratchDir dir;
  std::shared_ptr<PrefStore> prefs;
  std::shared_ptr<Device> device = std::make_shared<Device>();
  std::shared_ptr<FakeStoreReview> review = std::make_shared<FakeStoreReview>();
  ComponentRegistry registry;
  std::vector<std::string> openedUrls;
};

class FlowTest : public ::testing::Test, public FlowWorld {};

// A component's field as the driver reads it, private fields included.
inline Json FieldOf(const Component& c, std::string_view field) {
  const FieldInfo* f = c.Type().FindField(field);
  if (!f) {
    ADD_FAILURE() << "no field " << field;
    return nullptr;
  }
  return f->get(c);
}

}  // namespace morva::flow_test
