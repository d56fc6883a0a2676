#pragma once
// Where voices are heard. The audio system decides what plays and for how
// long; a backend only makes it audible. Headless runs and tests use the null
// backend, which records what would be heard; the desktop front end puts an
// SDL_mixer backend in its place.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "platform/audio/audio_clip.h"

namespace morva {

class Time;

// A voice is one playing clip: a source's main clip or one of its one-shots.
// Ids are never reused within one audio system.
using VoiceId = uint32_t;

struct VoiceStart {
  VoiceId id = 0;
  AudioClipPtr clip;       // never null
  std::string sourcePath;  // the path of the source's object ("/Enemy")
  float volume = 1;        // 0..1: source volume x one-shot scale, 0 while muted
  float pitch = 1;
  bool loop = false;
  bool oneShot = false;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual void StartVoice(const VoiceStart& voice) = 0;
  // Ends a voice; a voice is stopped exactly once.
  virtual void StopVoice(VoiceId id) = 0;
  virtual void SetVoiceVolume(VoiceId id, float volume) = 0;
  virtual void SetVoicePitch(VoiceId id, float pitch) = 0;
  virtual void SetVoicePaused(VoiceId id, bool paused) = 0;
  // The listener: a master volume (0..1) and a pause of everything.
  virtual void SetMasterVolume(float volume) = 0;
  virtual void SetPaused(bool paused) = 0;
};

// Records every voice it is asked to play, for tests and the driver. Times
// are read from `time` when given (game and real seconds of the frame).
class NullAudioBackend final : public AudioBackend {
 public:
  struct Play {
    VoiceId id = 0;
    std::string clip;
    std::string source;
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool oneShot = false;
    float gameTime = 0;
    float realTime = 0;
  };
  struct Voice {
    Play start;
    float volume = 1;  // as last set
    float pitch = 1;
    bool paused = false;
  };
  // Oldest records beyond this many are forgotten, so a long run stays small.
  static constexpr size_t kHistoryLimit = 4096;

  explicit NullAudioBackend(const Time* time = nullptr) : time_(time) {}

  void StartVoice(const VoiceStart& voice) override;
  void StopVoice(VoiceId id) override;
  void SetVoiceVolume(VoiceId id, float volume) override;
  void SetVoicePitch(VoiceId id, float pitch) override;
  void SetVoicePaused(VoiceId id, bool paused) override;
  void SetMasterVolume(float volume) override { masterVolume_ = volume; }
  void SetPaused(bool paused) override { paused_ = paused; }

  // Every voice started, oldest first (up to kHistoryLimit).
  const std::deque<Play>& plays() const { return plays_; }
  // The voices playing now, by id.
  const std::map<VoiceId, Voice>& live() const { return live_; }
  std::optional<Voice> Live(VoiceId id) const;
  size_t stopCount() const { return stops_; }
  float masterVolume() const { return masterVolume_; }
  bool paused() const { return paused_; }
  // Forgets the history of plays; the live voices stay.
  void Clear() { plays_.clear(); }

 private:
  const Time* time_;
  std::deque<Play> plays_;
  std::map<VoiceId, Voice> live_;
  size_t stops_ = 0;
  float masterVolume_ = 1;
  bool paused_ = false;
};

}  // namespace morva
