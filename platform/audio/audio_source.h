#pragma once
// An audio source: a component that plays clips from its object.
//
// Scene files set it like any component:
//   { "type": "AudioSource", "fields": { "clip": "Music", "loop": true,
//     "playOnAwake": true, "volume": 0.8 } }
// A source plays only while it is enabled and its object is active in the
// hierarchy: `Play` and `PlayOneShot` on a disabled source do nothing, and
// disabling a source (or deactivating its object) stops what it plays. With
// `playOnAwake` it starts its clip each time it becomes enabled and active.
// Playing needs the audio system (AudioSystem::Install); without one a source
// logs one line the first time it is asked to play and stays silent.
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_system.h"
#include "platform/core/behaviour.h"
#include "platform/reflect/builder.h"

namespace morva {

class AudioSource : public Behaviour {
  MORVA_COMPONENT(AudioSource, Behaviour)
 public:
  AudioClipPtr clip;        // the main clip, for Play
  float volume = 1;         // 0..1 (values outside are clamped when heard)
  float pitch = 1;          // playback speed; 0 or less stands still
  bool loop = false;        // the main clip starts over when it ends
  bool playOnAwake = true;  // play `clip` whenever the source becomes enabled and active
  bool mute = false;        // heard at volume 0, but time runs on

  // Starts `clip` from its beginning, in place of the main clip playing now.
  // One-shots already playing go on (and resume if paused). No clip: nothing.
  void Play();
  // Ends the main clip and every one-shot of this source.
  void Stop();
  // Holds every voice of this source where it is; UnPause (or Play) goes on.
  void Pause();
  void UnPause();
  // Plays `oneShot` once over whatever else plays, at `volume` x
  // `volumeScale`; one-shots do not loop and are not ended by Play. A null
  // clip logs one line (once per source) and plays nothing.
  void PlayOneShot(AudioClipPtr oneShot, float volumeScale = 1.0f);
  // True while the main clip or a one-shot of this source plays (not paused).
  bool isPlaying() const;
  // Seconds into the main clip; 0 when it is not playing.
  float time() const;
  // Moves the playing main clip to `seconds` into it.
  void SetTime(float seconds);
  // How many times this source was asked to play a clip while it could
  // (enabled, active, with a clip), audio system or not: a caption watches
  // it to tell a sound has started, heard or not.
  int starts() const { return starts_; }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  AudioSystem* System(bool warn) const;
  bool IsPlayingOperation() { return isPlaying(); }

  VoiceId main_ = 0;
  int starts_ = 0;
  mutable bool warnedNoSystem_ = false;
  bool warnedNoClip_ = false;
};

}  // namespace morva
