#pragma once
// The world the player-world tests run in: one engine on a manual clock with
// the tween service and the audio system (null backend) installed and its
// log captured, plus a tween trigger that keeps a copy of every request it
// makes (and still hands each one to the tween service).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/world/itwana.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/tween/tweener.h"

namespace morva::world_test {

struct SentRequest {
  std::string op;
  TweenArgs args;
};

class RecordingItwana : public itwana {
  MORVA_COMPONENT(RecordingItwana, itwana)
 public:
  std::vector<SentRequest> sent;
  // The operation names sent so far, in order.
  std::vector<std::string> Ops() const;

 protected:
  void RunTween(std::string_view op, const TweenArgs& request) override {
    sent.push_back({std::string(op), request});
    itwana::RunTween(op, request);
  }
};

// One world. Tests usually get it through WorldTest; a table of cases that
// each need a fresh world makes one per case.
class World {
 public:
  World() {
    engine.log().AddSink(log);
    bell = audio.clips().Add("Bell", 1.0f);
  }

  GameObject* Spawn(std::string name, Vec3 position = {}) {
    GameObject* g = engine.CreateObject(std::move(name));
    g->transform().localPosition = position;
    return g;
  }
  // A trigger on a new object, set up by `configure` before its start hook
  // (which runs in the next frame).
  template <class Configure>
  RecordingItwana* Trigger(GameObject* g, Configure configure) {
    auto* t = g->AddComponent<RecordingItwana>();
    configure(*t);
    return t;
  }
  void Frames(int n = 1, double dt = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) engine.Step(dt);
  }
  // Runs frames of `dt` until `seconds` of game time (at scale 1) have passed.
  void Advance(double seconds, double dt = 1.0 / 32.0) {
    for (double t = 0; t < seconds - 1e-9; t += dt) engine.Step(dt);
  }
  // A field of a component as the driver reads it.
  static Json Get(const Component& c, std::string_view field) {
    const FieldInfo* f = c.Type().FindField(field);
    EXPECT_NE(f, nullptr) << field;
    return f ? f->get(c) : Json();
  }
  static void Call(Component& c, std::string_view method) {
    const MethodInfo* m = c.Type().FindMethod(method);
    ASSERT_NE(m, nullptr) << method;
    m->call0(c);
  }

  World(const World&) = delete;
  World& operator=(const World&) = delete;

  std::shared_ptr<MemorySink> log = std::make_shared<MemorySink>();
  Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
  Tweener& tweener = Tweener::Install(engine);
  AudioSystem& audio = AudioSystem::Install(engine);
  AudioClipPtr bell;
};

class WorldTest : public ::testing::Test, public World {};

inline void ExpectNear(Vec3 actual, Vec3 expected, float tolerance, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

}  // namespace morva::world_test
