#pragma once
// The page's sound: an audio backend on the browser's Web Audio. The
// engine's audio system decides what plays and for how long; this backend
// only makes it audible, one buffer source per voice through a gain of its
// own (the voice's volume, 0 while muted) into a master gain (the listener's
// volume). Pitch is the source's playback rate, so a change is heard at once.
//
// Clips are read from the page's file system (the audio folder packed with
// the assets, the clip's `file`) and decoded by the browser the first time
// they play, and kept.
//
// Browsers start sound only after the player's first tap, click or key: the
// audio context is made (or resumed) then. Until then voices are only kept
// track of, and nothing is logged or thrown; at that first gesture the
// looping voices still playing (the music) start from their beginning, and
// one-shots asked for before it stay unheard.
//
// A voice is paused by stopping its source and noting where it was; it
// resumes from there. A clip whose file is missing: one log line, once per
// file, and that clip stays silent; one the browser cannot decode: one
// console line, once per file.
//
// What it does is readable from the page, for tests: `window.morvaAudio`
// with `state()` ("none" before the first gesture, then the audio context's
// state), `sourcesStarted` (buffer sources started so far) and `voices`.
#include <filesystem>
#include <set>
#include <string>

#include "platform/audio/audio_backend.h"
#include "platform/core/engine.h"

namespace morva {

// Puts a WebAudioBackend in the place of the engine's audio system's
// backend (installing the audio system first when there is none), with
// the clips read from `audioDir` of the page's file system.
void InstallWebAudio(Engine& engine, const std::filesystem::path& audioDir);

class WebAudioBackend final : public AudioBackend {
 public:
  WebAudioBackend(Log& log, std::filesystem::path audioDir);
  ~WebAudioBackend() override;
  WebAudioBackend(const WebAudioBackend&) = delete;
  WebAudioBackend& operator=(const WebAudioBackend&) = delete;

  void StartVoice(const VoiceStart& voice) override;
  void StopVoice(VoiceId id) override;
  void SetVoiceVolume(VoiceId id, float volume) override;
  void SetVoicePitch(VoiceId id, float pitch) override;
  void SetVoicePaused(VoiceId id, bool paused) override;
  void SetMasterVolume(float volume) override;
  void SetPaused(bool paused) override;

 private:
  Log& log_;
  std::filesystem::path audioDir_;
  std::set<std::string> warned_;  // clips and files already reported
};

}  // namespace morva
