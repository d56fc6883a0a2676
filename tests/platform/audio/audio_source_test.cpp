// Audio sources on the null backend: what plays, for how long, the voice
// cap, disabled sources, the listener and clip fields in scene data.
#include <functional>

#include "tests/platform/audio/audio_test_support.h"

namespace morva::audio_test {
namespace {

using AudioSourcePlay = AudioTest;
using AudioVoices = AudioTest;
using AudioListener = AudioTest;
using AudioClips = AudioTest;

TEST_F(AudioSourcePlay, PlayRecordsTheVoiceAndEndsWithTheClip) {
  AudioSource* source = NewSource("Door", bell);
  source->volume = 0.5f;
  source->pitch = 2.0f;
  // Moves the clock off zero first, so the recorded realTime of 0.25 is the moment of Play and not
  // just a default.
  engine.Step(0.25);
  source->Play();

  ASSERT_EQ(backend().plays().size(), 1u);
  const auto& play = backend().plays().back();
  EXPECT_EQ(play.clip, "Bell");
  EXPECT_EQ(play.source, "/Door");
  EXPECT_FLOAT_EQ(play.volume, 0.5f);
  EXPECT_FLOAT_EQ(play.pitch, 2.0f);
  EXPECT_FALSE(play.oneShot);
  EXPECT_FALSE(play.loop);
  EXPECT_FLOAT_EQ(play.realTime, 0.25f);
  EXPECT_TRUE(source->isPlaying());

  // At pitch 2 the one-second clip lasts half a second of real time, and
  // freezing the game does not hold it.
  engine.time().SetTimeScale(0);
  engine.Step(0.25);
  // 0.25 s of real time at pitch 2 is 0.5 s of clip. The next frame brings the position to the
  // one-second length, so the voice ends and time() goes back to 0.
  EXPECT_FLOAT_EQ(source->time(), 0.5f);
  EXPECT_TRUE(source->isPlaying());
  engine.Step(0.25);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(source->time(), 0.0f);
  EXPECT_TRUE(backend().live().empty());
}

TEST_F(AudioSourcePlay, LoopingClipStartsOver) {
  AudioSource* source = NewSource("Radio", bell);
  source->loop = true;
  source->Play();
  EXPECT_TRUE(backend().plays().back().loop);
  // Nine frames of 0.25 pass the one-second end twice, leaving 2.25 - 2 = 0.25.
  Run(2.25);
  EXPECT_TRUE(source->isPlaying());
  EXPECT_FLOAT_EQ(source->time(), 0.25f);
  source->Stop();
  EXPECT_FALSE(source->isPlaying());
  EXPECT_TRUE(backend().live().empty());
}

TEST_F(AudioSourcePlay, PlayRestartsTheMainClipButKeepsOneShots) {
  AudioSource* source = NewSource("Nurse", music);
  source->Play();
  source->PlayOneShot(bell, 0.5f);
  engine.Step(0.25);
  // The second Play replaces the first main voice instead of adding to it. The bell is only 0.25 s
  // into its one second, so it is still live beside the new music voice.
  source->Play();
  EXPECT_EQ(source->time(), 0.0f);
  EXPECT_EQ(backend().live().size(), 2u);  // the new main clip and the one-shot
  // Plays are kept in order, here music, bell, music, so index 1 is the one-shot.
  const auto& shot = backend().plays()[1];
  EXPECT_TRUE(shot.oneShot);
  EXPECT_FLOAT_EQ(shot.volume, 0.5f);
}

TEST_F(AudioSourcePlay, PauseHoldsEveryVoice) {
  AudioSource* source = NewSource("Nurse", music);
  source->Play();
  source->PlayOneShot(bell);
  engine.Step(0.25);
  source->Pause();
  EXPECT_FALSE(source->isPlaying());
  // Two seconds are longer than the bell, so finding two live voices afterwards shows that the
  // pause holds one-shots as well as the main clip.
  Run(2.0);
  EXPECT_FLOAT_EQ(source->time(), 0.25f);
  EXPECT_EQ(backend().live().size(), 2u);
  for (const auto& [id, voice] : backend().live()) EXPECT_TRUE(voice.paused);
  source->UnPause();
  engine.Step(0.25);
  EXPECT_FLOAT_EQ(source->time(), 0.5f);
  EXPECT_TRUE(source->isPlaying());
}

TEST_F(AudioSourcePlay, DisabledOrInactiveSourcePlaysNothing) {
  struct Case {
    const char* name;
    std::function<void(AudioSource&)> silence, restore;
  };
  const Case cases[] = {
      {"disabled", [](AudioSource& s) { s.SetEnabled(false); }, [](AudioSource& s) { s.SetEnabled(true); }},
      {"inactive object", [](AudioSource& s) { s.gameObject().SetActive(false); },
       [](AudioSource& s) { s.gameObject().SetActive(true); }},
  };
  for (const Case& c : cases) {
    // NewSource turns playOnAwake off, so restoring the source starts nothing by itself.
    AudioSource* source = NewSource(c.name, music);
    source->loop = true;
    source->Play();
    ASSERT_TRUE(source->isPlaying()) << c.name;

    c.silence(*source);  // stops what it plays
    EXPECT_FALSE(source->isPlaying()) << c.name;
    source->Play();
    source->PlayOneShot(bell);
    engine.Step(0.25);
    EXPECT_TRUE(backend().live().empty()) << c.name;

    c.restore(*source);  // plays again only when asked
    EXPECT_FALSE(source->isPlaying()) << c.name;
    source->Stop();
  }
  // One play for each case, made before silencing. The Play and PlayOneShot calls on a silenced
  // source do not reach the backend.
  EXPECT_EQ(backend().plays().size(), 2u);
}

TEST_F(AudioSourcePlay, PlayOnAwakeStartsWhenEnabled) {
  GameObject* ward = engine.CreateObject("Ward");
  // Inactive while the fields are set, so the first enable already finds the clip. NewSource is
  // not used because it turns playOnAwake off.
  ward->SetActive(false);
  auto* source = ward->AddComponent<AudioSource>();
  source->clip = music;
  source->loop = true;
  EXPECT_TRUE(backend().plays().empty());
  ward->SetActive(true);
  EXPECT_TRUE(source->isPlaying());
  source->SetEnabled(false);
  source->SetEnabled(true);  // the sound setting turned back on
  EXPECT_TRUE(source->isPlaying());
  EXPECT_EQ(backend().plays().size(), 2u);
}

TEST_F(AudioSourcePlay, VolumePitchAndMuteReachTheBackend) {
  AudioSource* source = NewSource("Fan", music);
  source->Play();
  // The same voice id is looked up after every change, so the new values must reach the voice
  // already playing, not a new one.
  const VoiceId id = backend().plays().back().id;
  struct Case {
    float volume, pitch;
    bool mute;
    float heard;
  };
  // The heard volume is kept within 0 to 1: 1.7 becomes 1 and -1 becomes 0, while mute gives 0
  // whatever the volume. Four frames of 0.125 at these pitches move the four-second clip on by
  // 0.375 s, so it does not end midway.
  for (auto [volume, pitch, mute, heard] : {Case{0.4f, 1.0f, false, 0.4f},
                                            {0.4f, 0.5f, true, 0.0f},
                                            {1.7f, 0.5f, false, 1.0f},
                                            {-1, 1, false, 0}}) {
    source->volume = volume;
    source->pitch = pitch;
    source->mute = mute;
    engine.Step(0.125);
    auto voice = backend().Live(id);
    ASSERT_TRUE(voice);
    EXPECT_FLOAT_EQ(voice->volume, heard) << volume << (mute ? " muted" : "");
    EXPECT_FLOAT_EQ(voice->pitch, pitch);
  }
}

TEST_F(AudioSourcePlay, DestroyedSourceStopsItsVoices) {
  AudioSource* source = NewSource("Lamp", music);
  source->Play();
  source->PlayOneShot(bell);
  engine.Destroy(&source->gameObject());
  // The checks wait for a frame after Destroy. Both sides must let go: the backend's live voices
  // and the audio system's own count.
  engine.Step(0.25);
  EXPECT_TRUE(backend().live().empty());
  EXPECT_EQ(audio.voiceCount(), 0u);
}

TEST_F(AudioSourcePlay, WithoutAnAudioSystemItLogsOnceAndStaysSilent) {
  // No audio system is installed on this engine. It has a sink of its own because the fixture's
  // log listens to the fixture's engine. Play and PlayOneShot both ask for sound, yet one line is
  // logged.
  Engine bare{Engine::Options{std::make_unique<ManualClock>()}};
  auto quiet = std::make_shared<MemorySink>();
  bare.log().AddSink(quiet);
  auto* source = bare.CreateObject("Lonely")->AddComponent<AudioSource>();
  source->clip = bell;
  source->Play();
  source->PlayOneShot(bell);
  EXPECT_FALSE(source->isPlaying());
  EXPECT_EQ(quiet->Count("AudioSource /Lonely: no audio system"), 1u);
}

// starts() counts what a caption must tell: every play the source could
// make, heard or not, and nothing it refused.
TEST_F(AudioSourcePlay, StartsCountsThePlaysTheSourceCouldMakeWithOrWithoutASystem) {
  AudioSource* source = NewSource("Door", bell);
  source->Play();
  source->PlayOneShot(bell);
  source->PlayOneShot(nullptr);  // no clip: refused
  EXPECT_EQ(source->starts(), 2);
  source->SetEnabled(false);
  source->Play();
  EXPECT_EQ(source->starts(), 2);
  // Enabled again so that the missing clip is the only reason left to refuse. playOnAwake is off,
  // so enabling adds no start of its own.
  source->SetEnabled(true);
  source->clip = nullptr;
  source->Play();
  EXPECT_EQ(source->starts(), 2);

  Engine bare{Engine::Options{std::make_unique<ManualClock>()}};
  auto* lonely = bare.CreateObject("Lonely")->AddComponent<AudioSource>();
  lonely->clip = bell;
  lonely->Play();  // logged and silent, but asked for
  EXPECT_EQ(lonely->starts(), 1);
}

TEST_F(AudioVoices, OneShotsBeyondTheCapTakeTheOldestOneShotsPlace) {
  AudioSource* music0 = NewSource("Music", music);
  music0->loop = true;
  music0->Play();
  AudioSource* enemy = NewSource("Enemy");
  // Ten seconds outlast the 100 frames of 1/60 s, about 1.67 s in all, so a growl leaves only when
  // a newer one takes its place.
  const AudioClipPtr growl = clips().Add("Growl", 10.0f);
  for (int frame = 0; frame < 100; ++frame) {  // one per frame, as in a pursuit
    enemy->PlayOneShot(growl);
    engine.Step(1.0 / 60);
  }
  EXPECT_EQ(audio.voiceCount(), static_cast<size_t>(AudioSystem::kDefaultMaxVoices));
  EXPECT_EQ(backend().live().size(), static_cast<size_t>(AudioSystem::kDefaultMaxVoices));
  // The music and all 100 growls reached the backend, including those cut off later.
  EXPECT_EQ(backend().plays().size(), 101u);
  EXPECT_TRUE(music0->isPlaying());  // the main clip is never taken
  // The newest one-shots are the ones left.
  const VoiceId newest = backend().plays().back().id;
  // Ids rise by one per play, so newest - 30 to newest are 31 growls; with the music they make 32
  // voices, the cap. The growl just before them must be gone.
  for (VoiceId id = newest - 30; id <= newest; ++id) EXPECT_TRUE(backend().Live(id)) << id;
  EXPECT_FALSE(backend().Live(newest - 31));
  EXPECT_TRUE(log->Lines().empty());
}

TEST_F(AudioVoices, WhenEveryVoiceIsAMainClipTheNewOneIsDropped) {
  Engine small{Engine::Options{std::make_unique<ManualClock>()}};
  auto lines = std::make_shared<MemorySink>();
  small.log().AddSink(lines);
  AudioSystem::Options options;
  // A and B fill both voices with main clips, which are not taken for a newcomer. C and D are both
  // turned away, yet the shortage is logged once.
  options.maxVoices = 2;
  AudioSystem& system = AudioSystem::Install(small, options);
  std::vector<AudioSource*> sources;
  for (const char* name : {"A", "B", "C", "D"}) {
    auto* s = small.CreateObject(name)->AddComponent<AudioSource>();
    s->clip = music;
    s->loop = true;
    s->Play();
    sources.push_back(s);
  }
  EXPECT_EQ(system.voiceCount(), 2u);
  EXPECT_TRUE(sources[1]->isPlaying());
  EXPECT_FALSE(sources[2]->isPlaying());
  EXPECT_EQ(lines->Count("voices are in use"), 1u);
}

TEST_F(AudioListener, VolumeAndPauseApplyToEverything) {
  AudioSource* source = NewSource("Hall", music);
  source->Play();
  audio.SetListenerVolume(0.3f);
  EXPECT_FLOAT_EQ(backend().masterVolume(), 0.3f);
  audio.SetListenerVolume(4.0f);
  EXPECT_FLOAT_EQ(audio.listenerVolume(), 1.0f);

  engine.Step(0.25);
  audio.SetPaused(true);
  EXPECT_TRUE(backend().paused());
  // The second spent paused does not count: the position stays at 0.25 and goes on from there
  // after the pause.
  Run(1.0);
  EXPECT_FLOAT_EQ(source->time(), 0.25f);
  audio.SetPaused(false);
  EXPECT_FALSE(backend().paused());
  engine.Step(0.25);
  EXPECT_FLOAT_EQ(source->time(), 0.5f);
}

TEST_F(AudioClips, ClipFieldIsTheClipsName) {
  AudioSource* source = NewSource("Bed");
  const FieldInfo* field = AudioSource::StaticType().FindField("clip");
  ASSERT_NE(field, nullptr);
  std::vector<std::string> problems;
  FieldContext ctx;
  ctx.engine = &engine;
  ctx.problems = &problems;

  // The field takes a clip by name. A name that is not found adds a problem and keeps the old
  // clip, while null clears the field.
  field->set(*source, "Bell", ctx);
  EXPECT_EQ(source->clip, bell);
  EXPECT_EQ(field->get(*source), "Bell");

  field->set(*source, "NoSuchClip", ctx);
  EXPECT_EQ(source->clip, bell);  // unchanged
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("NoSuchClip"), std::string::npos);

  field->set(*source, nullptr, ctx);
  EXPECT_EQ(source->clip, nullptr);
  EXPECT_EQ(field->get(*source), nullptr);
}

TEST_F(AudioClips, TableAddsClipsAndSkipsBadEntries) {
  // An entry is either a bare length or an object with a length and a file. "Broken" is text, so
  // it is left out with a log line; "Negative" is kept with its length raised to 0. That makes
  // three clips added out of four entries.
  const Json table = Json::parse(R"({"Hit": 0.6, "Door": {"length": 1.5, "file": "door.ogg"},
                                     "Broken": "loud", "Negative": -2})");
  EXPECT_EQ(clips().AddFromJson(table, engine.log(), "clips.json"), 3);
  ASSERT_TRUE(clips().Find("Door"));
  EXPECT_FLOAT_EQ(clips().Find("Door")->length, 1.5f);
  EXPECT_EQ(clips().Find("Door")->file, "door.ogg");
  EXPECT_FLOAT_EQ(clips().Find("Hit")->length, 0.6f);
  EXPECT_FLOAT_EQ(clips().Find("Negative")->length, 0.0f);
  EXPECT_EQ(clips().Find("Broken"), nullptr);
  EXPECT_EQ(log->Count("clips.json: clip \"Broken\""), 1u);

  // A missing file adds no clips and logs one line.
  EXPECT_EQ(clips().LoadFile("/nonexistent/clips.json", engine.log()), 0);
  EXPECT_EQ(log->Count("cannot read clip table"), 1u);
}

}  // namespace
}  // namespace morva::audio_test
