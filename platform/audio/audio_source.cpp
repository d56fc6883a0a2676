/*
 * Turns a component's play, pause and stop calls into voices of the engine's AudioSystem. Playback
 * state lives there: the source keeps only the id of its main voice in main_, which time and
 * seeking go by, while stopping and pausing go by the source itself and so reach its one-shots
 * too. The system is looked up on each call, so a source works, silently, before one is installed.
 */
#include "platform/audio/audio_source.h"

#include "platform/core/engine.h"

namespace morva {

MORVA_DEFINE_COMPONENT(AudioSource)

void AudioSource::Describe(TypeBuilder<AudioSource>& t) {
  t.Field("clip", &AudioSource::clip)
      .Field("volume", &AudioSource::volume)
      .Field("pitch", &AudioSource::pitch)
      .Field("loop", &AudioSource::loop)
      .Field("playOnAwake", &AudioSource::playOnAwake)
      .Field("mute", &AudioSource::mute)
      .Property("enabled", static_cast<bool (AudioSource::*)() const>(&Behaviour::enabled),
                static_cast<void (AudioSource::*)(bool)>(&Behaviour::SetEnabled))
      .Property("time", &AudioSource::time, &AudioSource::SetTime)
      .Method("Play", &AudioSource::Play)
      .Method("Stop", &AudioSource::Stop)
      .Method("Pause", &AudioSource::Pause)
      .Method("UnPause", &AudioSource::UnPause)
      .Method("PlayOneShot", &AudioSource::PlayOneShot)
      .Method("isPlaying", &AudioSource::IsPlayingOperation);
}

AudioSystem* AudioSource::System(bool warn) const {
  AudioSystem* system = engine().Service<AudioSystem>();
  if (!system && warn && !warnedNoSystem_) {
    warnedNoSystem_ = true;
    Log("AudioSource " + gameObject().path() + ": no audio system installed; nothing is played");
  }
  return system;
}

void AudioSource::Play() {
  if (!isActiveAndEnabled() || !clip) return;
  ++starts_;
  AudioSystem* system = System(true);
  if (!system) return;
  // The old main voice ends first so its slot is free again: with every voice in use, a restart
  // takes that slot instead of ending a one-shot. Unpausing comes before Start because it is meant
  // for the one-shots left over.
  system->Stop(main_);
  system->SetPausedAll(*this, false);
  main_ = system->Start(*this, clip, 1.0f, false);
}

void AudioSource::Stop() {
  if (AudioSystem* system = System(false)) system->StopAll(*this);
  main_ = 0;
}

void AudioSource::Pause() {
  if (AudioSystem* system = System(false)) system->SetPausedAll(*this, true);
}

void AudioSource::UnPause() {
  if (AudioSystem* system = System(false)) system->SetPausedAll(*this, false);
}

void AudioSource::PlayOneShot(AudioClipPtr oneShot, float volumeScale) {
  if (!isActiveAndEnabled()) return;
  if (!oneShot) {
    if (!warnedNoClip_) {
      warnedNoClip_ = true;
      Log("AudioSource " + gameObject().path() + ": PlayOneShot without a clip");
    }
    return;
  }
  ++starts_;
  if (AudioSystem* system = System(true)) system->Start(*this, std::move(oneShot), volumeScale, true);
}

bool AudioSource::isPlaying() const {
  const AudioSystem* system = System(false);
  return system && system->IsPlayingAny(*this);
}

float AudioSource::time() const {
  const AudioSystem* system = System(false);
  // Ids are handed out in rising order, so after the main clip has run out main_ matches no voice,
  // Position gives nullopt and the time reads 0.
  return system ? system->Position(main_).value_or(0.0f) : 0.0f;
}

void AudioSource::SetTime(float seconds) {
  if (AudioSystem* system = System(false)) system->Seek(main_, seconds);
}

void AudioSource::OnEnable() {
  if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() { Stop(); }

void AudioSource::OnDestroy() { Stop(); }

}  // namespace morva
