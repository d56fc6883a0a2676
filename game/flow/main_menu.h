#pragma once
// The controller of the scene "MainMenu", the screen the app opens on: the
// stored sound and quality choices applied at start, the privacy notice until
// it has been answered once, and the menu's buttons. Play, options (opening
// and closing the settings dialog) and more apps go through the ad gate
// first; rate us, sound, quality, the privacy buttons and exit act at once.
//
// Preferences: "Sound" (1 on, 0 off), "qualitylvl" (0 low, 3 medium, 5 high)
// and "PrivacyCheck" (1 answered). Values the menu never writes are
// tolerated: an unknown "Sound" or "PrivacyCheck" changes nothing, an
// unknown "qualitylvl" is applied by index and marks nothing.
#include <string>

#include "game/flow/flow_support.h"
#include "platform/core/behaviour.h"

namespace morva {

class MainMenu : public Behaviour {
  MORVA_COMPONENT(MainMenu, Behaviour)
 public:
  Ref<GameObject> SettingDialouge;  // settings (options) dialog
  Ref<GameObject> highquality;      // marks of the three quality buttons
  Ref<GameObject> Mediumquality;
  Ref<GameObject> lowquality;
  Ref<GameObject> on;               // shown while sound is on
  Ref<GameObject> off;              // shown while sound is off
  Ref<GameObject> audiosource;      // carries the menu music's AudioSource
  Ref<GameObject> PrivacyDialogue;  // privacy notice
  int quality = 0;                  // "qualitylvl" read at start
  // The store page the more-apps button opens. The deployment settings'
  // "moreAppsUrl", when given, replaces the scene's value at creation.
  std::string moreAppsUrl;

  // Through the ad gate: load "LevelSelection".
  void onPlay();
  // Through the ad gate: `ShowSettingDialog` / `HideSettingDialog`.
  void onOption();
  void OptionDialougeHide();
  void ShowSettingDialog();
  void HideSettingDialog();
  // Apply and store quality 5 / 3 / 0 and mark that button alone.
  void OnHighQuality();
  void OnMediumQuality();
  void OnLowQuality();
  // Store "Sound" 1 / 0, enable / disable the music, show the matching mark.
  void SoundOn();
  void Soundoff();
  // Either answer of the privacy notice: sound on, "PrivacyCheck" 1, notice
  // hidden. The two answers do exactly the same.
  void AgreeButton();
  void Decline();
  // The rating prompt, never through the ad gate.
  void onRateus();
  // Through the ad gate: hand `moreAppsUrl` to the system.
  void onMoreApp();
  // Quits the app at once.
  void Exit();
  // Shows the mark of `quality` (5, 3 or 0); other values mark nothing.
  void setqualityvalues();

 protected:
  void Awake() override;
  void Start() override;

 private:
  // A quality mark: the field and its name.
  struct Mark {
    Ref<GameObject> MainMenu::*field;
    const char* name;
  };
  // Each returns false when a missing reference abandoned it.
  bool SetActive(const Ref<GameObject>& object, const char* field, bool active);
  bool SetMusic(bool enabled);
  bool ShowSoundMarks(bool soundOn);
  bool ShowQualityMark();
  bool ShowMark(Mark hide1, Mark hide2, Mark show);
  bool SelectQuality(int level, Mark hide1, Mark hide2, Mark show);

  int soundState = 0;  // "Sound" read at start
  flow::SceneRefs refs_{*this, "MainMenu"};
};

}  // namespace morva
