#pragma once
// The audio system: every playing voice, the listener (master volume and
// pause) and the backend that makes voices heard.
//
//   AudioSystem::Install(engine);                   // null backend, empty clip library
//   engine.Service<AudioClipLibrary>()->Add("Hit", 0.6f);
//   source->clip = engine.Service<AudioClipLibrary>()->Find("Hit");
//   source->Play();
//
// Sound runs in real time: freezing the game with time scale 0 does not stop
// it (the listener pause does). Each frame, in the engine's Late phase, every
// voice moves on by the frame's real time times its source's pitch; a voice
// whose clip has run out ends (looping ones start over), and changes of a
// source's volume, pitch and mute reach the backend. Voices are capped at
// `maxVoices`: a new voice beyond the cap takes the place of the oldest
// one-shot, so a source that fires a one-shot every frame never piles up.
// When every voice is a source's main clip, the new voice is dropped with one
// log line.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/audio/audio_backend.h"
#include "platform/audio/audio_clip.h"
#include "platform/core/object.h"

namespace morva {

class AudioSource;
class Engine;

class AudioSystem {
 public:
  static constexpr int kDefaultMaxVoices = 32;
  struct Options {
    std::shared_ptr<AudioBackend> backend;    // null: a NullAudioBackend reading the engine's time
    std::shared_ptr<AudioClipLibrary> clips;  // null: an empty library
    int maxVoices = kDefaultMaxVoices;        // at least 1
  };

  // Makes the audio system of `engine`: provides it and its clip library as
  // services (AudioSystem, AudioClipLibrary, and the backend as AudioBackend)
  // and adds its step to the Late phase. Installing a second time returns the
  // system already there and ignores `options`.
  static AudioSystem& Install(Engine& engine, Options options);
  static AudioSystem& Install(Engine& engine);

  AudioSystem(Engine& engine, Options options);
  ~AudioSystem();
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  // ---- The listener (the game's sound setting) ---------------------------
  // Master volume, clamped to 0..1; every voice is heard at its own volume
  // times this.
  void SetListenerVolume(float volume);
  float listenerVolume() const { return listenerVolume_; }
  // While paused no voice moves on or is heard; voices started meanwhile
  // wait too.
  void SetPaused(bool paused);
  bool paused() const { return paused_; }

  AudioClipLibrary& clips() { return *clips_; }
  AudioBackend& backend() { return *backend_; }
  // Puts `backend` in the old one's place (the desktop's sound device after
  // a headless install): every voice is stopped on the old backend and
  // started again from its clip's beginning on the new one, paused if it
  // was, and the new one gets the listener's volume and pause. It also
  // becomes the engine's AudioBackend service. A null backend is ignored.
  void SetBackend(std::shared_ptr<AudioBackend> backend);
  // The backend as the null backend, or null when another one is installed.
  NullAudioBackend* nullBackend() { return dynamic_cast<NullAudioBackend*>(backend_.get()); }
  int maxVoices() const { return maxVoices_; }
  size_t voiceCount() const { return voices_.size(); }

  // ---- For AudioSource ----------------------------------------------------
  // Starts `clip` on `source` (its main clip, or a one-shot scaled by
  // `volumeScale`). Returns 0 when nothing starts (no clip, or every voice
  // is a main clip).
  VoiceId Start(AudioSource& source, AudioClipPtr clip, float volumeScale, bool oneShot);
  void Stop(VoiceId id);
  // Every voice of `source`.
  void StopAll(const AudioSource& source);
  void SetPausedAll(const AudioSource& source, bool paused);
  // True while the voice exists and is not paused (by its source).
  bool IsPlaying(VoiceId id) const;
  bool IsPlayingAny(const AudioSource& source) const;
  // Seconds into the clip, or nullopt when the voice has ended.
  std::optional<float> Position(VoiceId id) const;
  // Moves a playing voice to `seconds` into its clip (clamped to the clip).
  void Seek(VoiceId id, float seconds);

  // The Late-phase step (see the top of this file).
  void Advance(float realDt);

 private:
  struct Voice {
    VoiceId id;
    Ref<AudioSource> source;
    AudioClipPtr clip;
    float position = 0;
    float volumeScale = 1;
    bool oneShot = false;
    bool paused = false;
    float sentVolume = 1;
    float sentPitch = 1;
  };
  Voice* FindVoice(VoiceId id);
  const Voice* FindVoice(VoiceId id) const;
  static float VolumeOf(const AudioSource& source, const Voice& voice);
  void End(size_t index);

  Engine& engine_;
  std::shared_ptr<AudioBackend> backend_;
  std::shared_ptr<AudioClipLibrary> clips_;
  int maxVoices_;
  std::vector<Voice> voices_;  // oldest first
  VoiceId nextId_ = 1;
  float listenerVolume_ = 1;
  bool paused_ = false;
  bool warnedFull_ = false;
};

}  // namespace morva
