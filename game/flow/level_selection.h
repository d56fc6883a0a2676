#pragma once
// The controller of the scene "LevelSelection": four level buttons, each
// locked while its lock overlay (the button's child 0) is active; an
// unlocked level chosen is stored as "LevelNo" and "GamePlay" starts after a
// three-second loading overlay (game time); the back button returns to the
// main menu. Both go through the ad gate first.
//
// At start "UnlockLevels" is clamped: 0 becomes 1, 4 or more becomes 4
// (written back), 1..3 are used as they are, a negative value removes no
// lock. Levels 1..n then lose their locks.
#include <vector>

#include "game/flow/flow_support.h"
#include "platform/core/behaviour.h"

namespace morva {

class LevelSelection : public Behaviour {
  MORVA_COMPONENT(LevelSelection, Behaviour)
 public:
  std::vector<Ref<GameObject>> Level;  // the level buttons; child 0 of each is its lock
  Ref<GameObject> Loading;             // loading overlay
  Ref<GameObject> audiosource;         // carries the screen's music

  // Through the ad gate: if level `no` (1..4) is unlocked, show the loading
  // overlay, store "LevelNo" at once and load "GamePlay" 3 s of game time
  // later. A locked level is ignored once the gate has run.
  void OnLevelSelect(int no);
  // Through the ad gate: `LoadMainMenu`.
  void onBack();
  // Shows the loading overlay and loads "MainMenu".
  void LoadMainMenu();
  void LoadGamePlay();

 protected:
  void Start() override;

 private:
  void Choose(int no);

  int selectedLevel = 0;
  int soundState = 0;
  flow::SceneRefs refs_{*this, "LevelSelection"};
};

}  // namespace morva
