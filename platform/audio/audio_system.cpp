/*
 * Keeps the list of playing voices and is the clock that decides when each one ends; the backend
 * only makes them heard. Sources add and end voices through Start and Stop, and Advance then walks
 * the list once a frame, ending voices, sending changed volume and pitch, and moving positions on.
 * A backend does not report a finished sound back, so a voice's length comes from its clip alone.
 * The list stays in starting order, which the choice of the voice to drop relies on.
 */
#include "platform/audio/audio_system.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"

namespace morva {

AudioSystem& AudioSystem::Install(Engine& engine, Options options) {
  if (AudioSystem* existing = engine.Service<AudioSystem>()) return *existing;
  auto system = std::make_shared<AudioSystem>(engine, std::move(options));
  AudioSystem* raw = system.get();
  engine.Provide<AudioSystem>(system);
  engine.Provide<AudioClipLibrary>(system->clips_);
  engine.Provide<AudioBackend>(system->backend_);
  engine.AddSystem(Phase::Late, [raw, &engine] { raw->Advance(engine.time().unscaledDeltaTime()); });
  return *raw;
}

AudioSystem& AudioSystem::Install(Engine& engine) { return Install(engine, Options{}); }

AudioSystem::AudioSystem(Engine& engine, Options options)
    : engine_(engine),
      backend_(options.backend ? std::move(options.backend)
                               : std::make_shared<NullAudioBackend>(&engine.time())),
      clips_(options.clips ? std::move(options.clips) : std::make_shared<AudioClipLibrary>()),
      maxVoices_(std::max(1, options.maxVoices)) {}

AudioSystem::~AudioSystem() {
  // The backend is shared and may outlive the system, so voices still sounding are stopped here.
  for (const Voice& v : voices_) backend_->StopVoice(v.id);
}

void AudioSystem::SetBackend(std::shared_ptr<AudioBackend> backend) {
  if (!backend || backend == backend_) return;
  // The old backend is silenced while backend_ still points to it. The voices keep their ids on
  // the new one, so the main_ held by each source stays valid across the swap.
  for (const Voice& v : voices_) backend_->StopVoice(v.id);
  backend_ = std::move(backend);
  engine_.Provide<AudioBackend>(backend_);
  backend_->SetMasterVolume(listenerVolume_);
  backend_->SetPaused(paused_);
  for (const Voice& v : voices_) {
    const AudioSource* source = v.source.Get();
    if (!source) continue;  // ends at the next step
    VoiceStart start;
    start.id = v.id;
    start.clip = v.clip;
    start.sourcePath = source->gameObject().path();
    start.volume = v.sentVolume;
    start.pitch = v.sentPitch;
    start.loop = !v.oneShot && source->loop;
    start.oneShot = v.oneShot;
    backend_->StartVoice(start);
    if (v.paused) backend_->SetVoicePaused(v.id, true);
  }
}

void AudioSystem::SetListenerVolume(float volume) {
  listenerVolume_ = std::isfinite(volume) ? Clamp01(volume) : 1.0f;
  backend_->SetMasterVolume(listenerVolume_);
}

void AudioSystem::SetPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  backend_->SetPaused(paused);
}

float AudioSystem::VolumeOf(const AudioSource& source, const Voice& voice) {
  if (source.mute) return 0;
  // The source's volume is clamped before scaling and the product again after. Volume 2 with scale
  // 0.5 gives 1 x 0.5 = 0.5, not 1; volume 0.8 with scale 1.5 gives 1.2, heard as 1. A non-finite
  // volume is silent.
  float v = Clamp01(std::isfinite(source.volume) ? source.volume : 0) * std::max(0.0f, voice.volumeScale);
  return Clamp01(v);
}

AudioSystem::Voice* AudioSystem::FindVoice(VoiceId id) {
  if (id == 0) return nullptr;
  auto it = std::find_if(voices_.begin(), voices_.end(), [id](const Voice& v) { return v.id == id; });
  return it == voices_.end() ? nullptr : &*it;
}

const AudioSystem::Voice* AudioSystem::FindVoice(VoiceId id) const {
  return const_cast<AudioSystem*>(this)->FindVoice(id);
}

void AudioSystem::End(size_t index) {
  // The id is copied out first because the erase destroys the voice that holds it.
  VoiceId id = voices_[index].id;
  voices_.erase(voices_.begin() + static_cast<std::ptrdiff_t>(index));
  backend_->StopVoice(id);
}

VoiceId AudioSystem::Start(AudioSource& source, AudioClipPtr clip, float volumeScale, bool oneShot) {
  if (!clip) return 0;
  if (voices_.size() >= static_cast<size_t>(maxVoices_)) {
    // New voices are pushed at the back, so the first one-shot found is the oldest.
    auto oldest = std::find_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.oneShot; });
    if (oldest == voices_.end()) {
      if (!warnedFull_) {
        warnedFull_ = true;
        engine_.log().Write("Audio: all " + std::to_string(maxVoices_) + " voices are in use; " + clip->name +
                            " on " + source.gameObject().path() + " is not played");
      }
      return 0;
    }
    End(static_cast<size_t>(oldest - voices_.begin()));
  }
  Voice v;
  v.id = nextId_++;
  v.source = &source;
  v.clip = clip;
  v.volumeScale = std::isfinite(volumeScale) ? volumeScale : 1.0f;
  v.oneShot = oneShot;
  // Remembering what the backend was given at the start lets Advance send only later changes.
  v.sentVolume = VolumeOf(source, v);
  v.sentPitch = source.pitch;
  VoiceStart start;
  start.id = v.id;
  start.clip = std::move(clip);
  start.sourcePath = source.gameObject().path();
  start.volume = v.sentVolume;
  start.pitch = v.sentPitch;
  start.loop = !oneShot && source.loop;
  start.oneShot = oneShot;
  voices_.push_back(std::move(v));
  backend_->StartVoice(start);
  return start.id;
}

void AudioSystem::Stop(VoiceId id) {
  if (const Voice* v = FindVoice(id)) End(static_cast<size_t>(v - voices_.data()));
}

void AudioSystem::StopAll(const AudioSource& source) {
  // Walks backwards because End erases: the voices that shift down have already been looked at.
  for (size_t i = voices_.size(); i-- > 0;)
    if (voices_[i].source == &source) End(i);
}

void AudioSystem::SetPausedAll(const AudioSource& source, bool paused) {
  for (Voice& v : voices_) {
    if (v.source != &source || v.paused == paused) continue;
    v.paused = paused;
    backend_->SetVoicePaused(v.id, paused);
  }
}

bool AudioSystem::IsPlaying(VoiceId id) const {
  const Voice* v = FindVoice(id);
  return v && !v->paused;
}

bool AudioSystem::IsPlayingAny(const AudioSource& source) const {
  return std::any_of(voices_.begin(), voices_.end(),
                     [&source](const Voice& v) { return v.source == &source && !v.paused; });
}

std::optional<float> AudioSystem::Position(VoiceId id) const {
  const Voice* v = FindVoice(id);
  if (!v) return std::nullopt;
  return v->position;
}

void AudioSystem::Seek(VoiceId id, float seconds) {
  // A seek to the clip's end is allowed; the next step that moves the voice then ends it or wraps
  // it round.
  if (Voice* v = FindVoice(id)) v->position = std::isfinite(seconds) ? Clamp(seconds, 0, v->clip->length) : 0;
}

void AudioSystem::Advance(float realDt) {
  // The index moves on only for a voice that stays. After End(i) the next voice has slid into slot
  // i, and v refers to an erased place, so the loop continues at once.
  for (size_t i = 0; i < voices_.size();) {
    Voice& v = voices_[i];
    AudioSource* source = v.source.Get();
    if (!source || !source->isActiveAndEnabled()) {
      End(i);
      continue;
    }
    float volume = VolumeOf(*source, v);
    if (volume != v.sentVolume) {
      v.sentVolume = volume;
      backend_->SetVoiceVolume(v.id, volume);
    }
    if (source->pitch != v.sentPitch) {
      v.sentPitch = source->pitch;
      backend_->SetVoicePitch(v.id, source->pitch);
    }
    // A pitch of 0, below 0 or not finite holds the position, so such a voice does not run out by
    // itself.
    if (!paused_ && !v.paused && std::isfinite(source->pitch) && source->pitch > 0) {
      v.position += realDt * source->pitch;
      const float length = v.clip->length;
      if (v.position >= length) {
        if (v.oneShot || !source->loop) {
          End(i);
          continue;
        }
        // Keeps the overshoot so a loop does not drift: at length 2, position 1.9 plus a step of
        // 0.25 gives 2.15 and wraps to 0.15. A clip of length 0 stays at 0, since fmod by 0 is not
        // a number.
        v.position = length > 0 ? std::fmod(v.position, length) : 0;
      }
    }
    ++i;
  }
}

}  // namespace morva
