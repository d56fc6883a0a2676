#pragma once
// Captions: a short line at the bottom of the screen for every scripted
// sound, so a player without sound still knows that a door opened somewhere
// or that Morva is breathing close by. On by default; the player turns them
// off in the options dialog ("CaptionsOff" 1, game_prefs.h).
//
//   SoundCaption   on (or beside) an audio source: each time the source
//                  starts a clip it posts its line to the live Captions.
//     { "type": "SoundCaption", "fields": { "text": "A door creaks open {where}",
//       "listener": "/Player/PlayerCamera", "places": ["/World/.../DoorRoom2/Left", ...] } }
//   Captions       the overlay (/Canvas/Captions): shows each poster's latest
//                  line for `holdSeconds` of real time, at most `maxLines`.
//   CaptionSetting the options dialog's two buttons and their marks.
//
// While a dialog is up (the objective, pause, level-complete or level-failed
// dialog: the level controller hushes the captions as it opens one, and
// lets them speak again as the objective or pause dialog closes) nothing is
// captioned: the lines go at once and new ones are dropped, so Morva's
// breath, which goes on while the game is frozen, does not sit over the
// dialog or the ad that follows it.
//
// A line's words in braces tell where the sound comes from, seen from
// `listener`: {where} is "nearby" within `nearDistance`, else "somewhere to
// the <compass point>"; {dir} is the compass point ("north-east"); {side}
// is "ahead", "to your left", "to your right" or "behind you". The sound
// comes from the first of `places` whose Animation is playing (a door leaf
// swinging), else from the source's own object when `places` is empty.
// Without a listener or a place the words say "somewhere" / "".
#include <string>
#include <vector>

#include "platform/audio/audio_source.h"
#include "platform/core/behaviour.h"
#include "platform/ui/graphic.h"

namespace morva {

namespace flow {

// The compass point (yaw 0 north, +z; 90 east, +x) of `to` seen from
// `from`, over the floor: "north", "north-east", ... "north-west"; "" when
// they stand on the same spot.
std::string CompassWord(Vec3 from, Vec3 to);
// Where `to` lies for a listener at `from` looking along `forward`, over
// the floor: "ahead", "to your right", "behind you", "to your left".
std::string SideWord(Vec3 from, Vec3 forward, Vec3 to);
// `text` with {where}, {dir} and {side} filled in for a sound at `to`
// (nullptr: not known) heard at `from` looking along `forward` (nullptr:
// no listener).
std::string CaptionLine(const std::string& text, const Vec3* from, const Vec3* forward, const Vec3* to,
                        float nearDistance);

}  // namespace flow

class Captions : public Behaviour {
  MORVA_COMPONENT(Captions, Behaviour)
 public:
  Ref<GameObject> box;  // shown while there is a line; carries the Text
  Ref<Text> label;      // the lines, newest last
  float holdSeconds = 4;
  int maxLines = 2;

  // The latest line of `poster` (one line each: a sound that repeats, like
  // Morva's breath, keeps its line fresh instead of filling the screen).
  void Show(const std::string& poster, const std::string& line);
  // Hushed: the lines on screen go and new ones are dropped until unhushed.
  void Hush(bool hushed);
  bool hushed() const { return hushed_; }
  // Whether the player wants captions ("CaptionsOff" is not 1), read at start.
  bool shown() const { return shown_; }
  // The lines on screen now, oldest first.
  std::vector<std::string> lines() const;

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  struct Entry {
    std::string poster, line;
    double until;
  };
  void Refresh();
  bool ShownOperation() { return shown_; }
  bool HushedOperation() { return hushed_; }
  std::vector<Entry> entries_;
  bool shown_ = true;
  bool hushed_ = false;
};

namespace flow {
// Hushes (or lets speak again) the scene's Captions overlay, if it has one.
void HushCaptions(const Component& from, bool hushed);
}  // namespace flow

class SoundCaption : public Behaviour {
  MORVA_COMPONENT(SoundCaption, Behaviour)
 public:
  Ref<AudioSource> source;  // empty: the AudioSource on this object
  std::string text;
  Ref<GameObject> listener;
  std::vector<Ref<GameObject>> places;
  float nearDistance = 4;

 protected:
  void OnEnable() override;
  void Update() override;

 private:
  AudioSource* Source();
  const GameObject* Place();
  Captions* Overlay();
  Ref<Captions> overlay_;  // the scene's overlay, looked up again once it is gone or hidden
  int seen_ = 0;
  bool warned_ = false;
};

class CaptionSetting : public Behaviour {
  MORVA_COMPONENT(CaptionSetting, Behaviour)
 public:
  Ref<GameObject> on;   // shown while captions are on
  Ref<GameObject> off;  // shown while they are off

  void CaptionsOn();
  void CaptionsOff();

 protected:
  void Start() override;

 private:
  void Mark(bool captions);
};

}  // namespace morva
