// The SDL_mixer backend on SDL's dummy audio driver (no sound card needed):
// the game's clips play on channels, pause, loop and stop as the audio
// system says; pitch plays pre-resampled chunks; what cannot play says so
// once and stays silent.
#include "platform/audio/sdl/sdl_mixer_backend.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"

namespace morva {
namespace {

const std::filesystem::path kClipsDir = std::filesystem::path(MORVA_ASSETS_DIR) / "audio";

class SdlMixerTest : public ::testing::Test {
 protected:
  SdlMixerTest() {
    engine.log().AddSink(log);
    audio.clips().LoadFile(kClipsDir / "clips.json", engine.log());
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  ~SdlMixerTest() override { unsetenv("SDL_AUDIODRIVER"); }

  AudioSource* Source(const char* name, const char* clip, bool loop = false) {
    auto* s = engine.CreateObject(name)->AddComponent<AudioSource>();
    s->playOnAwake = false;
    s->clip = audio.clips().Find(clip);
    s->loop = loop;
    return s;
  }
  SdlMixerBackend* Backend() { return dynamic_cast<SdlMixerBackend*>(engine.Service<AudioBackend>()); }

  std::shared_ptr<MemorySink> log = std::make_shared<MemorySink>();
  Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
  AudioSystem& audio = AudioSystem::Install(engine);
};

TEST(SdlMixerPitch, PitchesPlayAtTwentiethStepsOfResampledData) {
  struct Case {
    float pitch, step;
  };
  for (Case c : {Case{1, 1}, Case{1.02f, 1}, Case{1.03f, 1.05f}, Case{0.1f, 0.25f}, Case{9, 4}, Case{0, 1},
                 Case{-2, 1}, Case{std::nanf(""), 1}})
    EXPECT_FLOAT_EQ(SdlMixerBackend::PitchStepOf(c.pitch), c.step) << c.pitch;
  const int16_t stereo[] = {0, 100, 1000, 200, 2000, 300, 3000, 400};
  EXPECT_EQ(SdlMixerBackend::Resample(stereo, 4, 2, 2), (std::vector<int16_t>{0, 100, 2000, 300}));
  EXPECT_EQ(SdlMixerBackend::Resample(stereo, 4, 2, 0.5f),
            (std::vector<int16_t>{0, 100, 500, 150, 1000, 200, 1500, 250, 2000, 300, 2500, 350, 3000, 400,
                                  3000, 400}));
  EXPECT_TRUE(SdlMixerBackend::Resample(stereo, 0, 2, 1.5f).empty());
}

TEST_F(SdlMixerTest, WithoutAnAudioDeviceItSaysSoOnceAndTheNullBackendStays) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_FALSE(InstallSdlMixerAudio(engine, kClipsDir));
  EXPECT_EQ(log->Count("Audio: no audio device"), 1u);
  EXPECT_NE(audio.nullBackend(), nullptr);
}

TEST_F(SdlMixerTest, TheGamesClipsPlayPauseAndStopOnTheVoiceCapsChannels) {
  AudioSource* music = Source("Music", "Music", true);
  music->Play();  // on the null backend: moves to the mixer with the swap
  ASSERT_TRUE(InstallSdlMixerAudio(engine, kClipsDir));
  ASSERT_NE(Backend(), nullptr);
  EXPECT_EQ(audio.nullBackend(), nullptr);
  EXPECT_EQ(Mix_AllocateChannels(-1), audio.maxVoices());
  EXPECT_EQ(Mix_Playing(-1), 1);

  // Long one-shots, so the device's own clock cannot end them during the
  // test: the audio system's clock does.
  AudioSource* other = Source("Other", "Music");
  other->pitch = 1.5f;
  other->PlayOneShot(other->clip);
  other->PlayOneShot(other->clip);
  EXPECT_EQ(Mix_Playing(-1), 3);
  EXPECT_EQ(Backend()->cachedChunks(), 2u);  // the music, and the music at 1.5

  music->Pause();
  engine.Step(0.1);
  EXPECT_EQ(Mix_Paused(-1), 1);
  audio.SetPaused(true);
  EXPECT_EQ(Mix_Paused(-1), 3);
  audio.SetPaused(false);
  EXPECT_EQ(Mix_Paused(-1), 1);  // the music's own pause holds
  music->UnPause();
  EXPECT_EQ(Mix_Paused(-1), 0);

  for (int i = 0; i < 48; ++i) engine.Step(0.25);  // 16 s at 1.5: the one-shots end, the loop goes on
  EXPECT_EQ(Mix_Playing(-1), 1);
  music->Stop();
  EXPECT_EQ(Mix_Playing(-1), 0);
}

TEST_F(SdlMixerTest, AClipWhoseFileIsMissingSaysSoOnceAndStaysSilent) {
  audio.clips().Add("Ghost", 1, "ghost.wav");
  ASSERT_TRUE(InstallSdlMixerAudio(engine, kClipsDir));
  AudioSource* s = Source("Ghost", "Ghost");
  for (int i = 0; i < 3; ++i) s->PlayOneShot(s->clip);
  EXPECT_EQ(log->Count("Audio: cannot read"), 1u);
  EXPECT_EQ(Mix_Playing(-1), 0);
  s->PlayOneShot(audio.clips().Find("Music"));
  EXPECT_EQ(Mix_Playing(-1), 1);
}

}  // namespace
}  // namespace morva
