/*
 * Makes no sound: it keeps each started voice in a table by id until it is stopped, and a bounded
 * history of starts beside it. Later volume, pitch and pause changes reach the live entry alone,
 * so the history keeps the starting values.
 */
#include "platform/audio/audio_backend.h"

#include "platform/core/time.h"

namespace morva {

void NullAudioBackend::StartVoice(const VoiceStart& voice) {
  Play p;
  p.id = voice.id;
  p.clip = voice.clip ? voice.clip->name : std::string();
  p.source = voice.sourcePath;
  p.volume = voice.volume;
  p.pitch = voice.pitch;
  p.loop = voice.loop;
  p.oneShot = voice.oneShot;
  if (time_) {
    p.gameTime = time_->time();
    p.realTime = time_->realtimeSinceStartup();
  }
  live_[voice.id] = Voice{p, voice.volume, voice.pitch, false};
  plays_.push_back(std::move(p));
  // One record is added per call, so dropping one is enough: the 4097th start pushes out the
  // first.
  if (plays_.size() > kHistoryLimit) plays_.pop_front();
}

void NullAudioBackend::StopVoice(VoiceId id) {
  // erase returns 0 for an id that is not live, so such a stop is not counted.
  if (live_.erase(id)) ++stops_;
}

void NullAudioBackend::SetVoiceVolume(VoiceId id, float volume) {
  if (auto it = live_.find(id); it != live_.end()) it->second.volume = volume;
}

void NullAudioBackend::SetVoicePitch(VoiceId id, float pitch) {
  if (auto it = live_.find(id); it != live_.end()) it->second.pitch = pitch;
}

void NullAudioBackend::SetVoicePaused(VoiceId id, bool paused) {
  if (auto it = live_.find(id); it != live_.end()) it->second.paused = paused;
}

std::optional<NullAudioBackend::Voice> NullAudioBackend::Live(VoiceId id) const {
  auto it = live_.find(id);
  if (it == live_.end()) return std::nullopt;
  return it->second;
}

}  // namespace morva
