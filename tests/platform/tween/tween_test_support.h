#pragma once
// One engine on a manual clock with the tween service and the audio system
// (null backend) installed, its log captured, and helpers to step game time.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/tween/tweener.h"

namespace morva::tween_test {

// Makes a chosen draw: Range gives its upper end, so a shake's jitter is
// always its full (fading) amount.
class HighRandom final : public Random {
 public:
  float Value() override { return 1; }
  float Range(float, float max) override { return max; }
  int Range(int min, int) override { return min; }
};

inline void ExpectNear(Vec3 actual, Vec3 expected, float tolerance, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

class TweenTest : public ::testing::Test {
 protected:
  TweenTest() {
    engine.log().AddSink(log);
    bell = audio.clips().Add("Bell", 1.0f);
  }

  GameObject* Spawn(std::string name, Vec3 position = {}) {
    GameObject* g = engine.CreateObject(std::move(name));
    g->transform().localPosition = position;
    return g;
  }
  bool Run(std::string_view op, GameObject& target, const TweenArgs& args) {
    return tweener.Run(op, target, args);
  }
  // Runs frames of `dt` seconds (game time at scale 1) until `seconds` have passed.
  void Advance(double seconds, double dt = 0.25) {
    for (double t = 0; t < seconds - 1e-9; t += dt) engine.Step(dt);
  }
  NullAudioBackend& backend() { return *audio.nullBackend(); }

  std::shared_ptr<MemorySink> log = std::make_shared<MemorySink>();
  Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
  // The tweener goes first, so sound changes it makes reach the backend in
  // the same frame.
  Tweener& tweener = Tweener::Install(engine);
  AudioSystem& audio = AudioSystem::Install(engine);
  AudioClipPtr bell;
};

}  // namespace morva::tween_test
