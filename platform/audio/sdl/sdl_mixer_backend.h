#pragma once
// The desktop's sound: an audio backend on SDL_mixer. The engine's audio
// system decides what plays and for how long; this backend only makes it
// audible, one SDL_mixer channel per voice (as many channels as the audio
// system's voice cap).
//
// Clips are read lazily from the audio folder (the clip's `file`), the first
// time they play, and kept. Volume is SDL_mixer's channel volume; the
// listener's volume is SDL_mixer's master volume; pauses are channel pauses.
//
// Pitch: SDL_mixer cannot play a chunk at another rate, so a voice's pitch is
// rounded to the nearest twentieth (clamped to 0.25..4) and the clip is
// resampled once per such step and kept, so a pitched voice plays faster and
// higher (or slower and lower) as it would on a phone. A pitch change of a
// voice that is already playing is heard from its next start.
//
// No audio device, or a clip file that is missing or unreadable: one log
// line each (once per file); that clip, or everything, stays silent.
#include <SDL_mixer.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/audio/audio_backend.h"
#include "platform/core/engine.h"

namespace morva {

// Opens the audio device with SDL_mixer and puts an SdlMixerBackend in the
// place of the engine's audio system's backend (installing the audio system
// first when there is none). False, with one log line, when there is no
// audio device; the backend in place (the null one) then stays.
bool InstallSdlMixerAudio(Engine& engine, const std::filesystem::path& audioDir);

class SdlMixerBackend final : public AudioBackend {
 public:
  static constexpr float kPitchStep = 0.05f;
  static constexpr float kMinPitch = 0.25f, kMaxPitch = 4;

  // Expects SDL_mixer's audio open (Mix_OpenAudio); allocates `channels`
  // channels. Closes the audio device and SDL's audio when destroyed if
  // `ownsDevice`.
  SdlMixerBackend(Log& log, std::filesystem::path audioDir, int channels, bool ownsDevice);
  ~SdlMixerBackend() override;
  SdlMixerBackend(const SdlMixerBackend&) = delete;
  SdlMixerBackend& operator=(const SdlMixerBackend&) = delete;

  void StartVoice(const VoiceStart& voice) override;
  void StopVoice(VoiceId id) override;
  void SetVoiceVolume(VoiceId id, float volume) override;
  void SetVoicePitch(VoiceId id, float pitch) override;
  void SetVoicePaused(VoiceId id, bool paused) override;
  void SetMasterVolume(float volume) override;
  void SetPaused(bool paused) override;

  // The channel of a voice that is sounding, or -1.
  int ChannelOf(VoiceId id) const;
  size_t cachedChunks() const { return chunks_.size(); }

  // A pitch as the step it is played at (see the top of this file); a
  // non-finite or non-positive pitch plays at 1.
  static float PitchStepOf(float pitch);
  // Interleaved 16-bit frames played `pitch` times faster: linear
  // interpolation, floor(frames / pitch) frames (at least one when there was
  // one).
  static std::vector<int16_t> Resample(const int16_t* samples, size_t frames, int channels, float pitch);

 private:
  struct Chunk {
    Mix_Chunk* chunk = nullptr;
    std::vector<int16_t> samples;  // the resampled data a pitched chunk points into
  };
  struct Voice {
    int channel = -1;
    float volume = 1;
    float pitch = 1;
    bool paused = false;
  };
  Mix_Chunk* ChunkFor(const AudioClip& clip, float pitch);
  void Release(VoiceId id);

  Log& log_;
  std::filesystem::path audioDir_;
  bool ownsDevice_;
  int sampleChannels_ = 2;
  bool s16_ = true;
  std::map<std::pair<std::string, int>, Chunk> chunks_;  // (file, pitch in steps)
  std::set<std::string> warned_;
  std::map<VoiceId, Voice> voices_;
  std::vector<VoiceId> owners_;  // by channel: the voice last started there
  bool paused_ = false;
};

}  // namespace morva
