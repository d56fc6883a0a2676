#pragma once
// One engine on a manual clock with the audio system on the null backend,
// its log captured, and two clips: "Bell" (1 s) and "Music" (4 s).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"

namespace morva::audio_test {

class AudioTest : public ::testing::Test {
 protected:
  AudioTest() {
    engine.log().AddSink(log);
    bell = clips().Add("Bell", 1.0f);
    music = clips().Add("Music", 4.0f);
  }

  AudioClipLibrary& clips() { return audio.clips(); }
  NullAudioBackend& backend() { return *audio.nullBackend(); }

  // A new object with a source that does not play on awake.
  AudioSource* NewSource(std::string name, AudioClipPtr clip = nullptr) {
    auto* source = engine.CreateObject(std::move(name))->AddComponent<AudioSource>();
    source->playOnAwake = false;
    source->clip = std::move(clip);
    return source;
  }
  // Runs frames of `dt` real seconds until `seconds` have passed.
  void Run(double seconds, double dt = 0.25) {
    for (double t = 0; t < seconds - 1e-9; t += dt) engine.Step(dt);
  }

  std::shared_ptr<MemorySink> log = std::make_shared<MemorySink>();
  Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
  AudioSystem& audio = AudioSystem::Install(engine);
  AudioClipPtr bell, music;
};

}  // namespace morva::audio_test
