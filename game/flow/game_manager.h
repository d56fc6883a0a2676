#pragma once
// The controller of the gameplay scene "GamePlay": one level run from its
// objective panel through the intro to play, pause, won or failed, and the
// way out of the scene (replay, next level, main menu) through the ad gate.
//
// States of a run and the time scale in each:
//   Objective (0) --_ObjectiveOK--> Intro (1) --intro end--> Playing (1)
//   Playing --Pause--> Paused (0, frozen at the next processing of delayed
//   calls) --Resume--> Playing; Playing --onComplete--> Won (0);
//   Playing --LevelFail--> Failed (0).
// Nothing forbids an operation in a state whose button is not shown; the
// scene's dialogs decide what the player can reach.
//
// Preferences: reads "LevelNo", "Sound" and "qualitylvl" at creation;
// `onComplete` raises "UnlockLevels" (never lowers it); `Next` advances
// "LevelNo".
#include <vector>

#include "game/flow/flow_support.h"
#include "platform/core/behaviour.h"

namespace morva {

class GameManager : public Behaviour {
  MORVA_COMPONENT(GameManager, Behaviour)
 public:
  // The live controller: the one of the loaded scene, else any GameManager
  // found in the loaded scenes, else a new object "GameManager" carrying a
  // new controller (which has no scene references: it answers `onComplete`
  // and `LevelFail` without failing the caller, logging each missing
  // reference once).
  static GameManager* instance(Engine& engine);

  // ---- Scene references and settings -------------------------------------
  Ref<GameObject> Objective;                 // children 0..3: objective texts of levels 1..4
  std::vector<Ref<GameObject>> Levels;       // level roots; child 0 of roots 1..3 is the intro
  std::vector<Ref<GameObject>> CutSceneCam;  // element 0: level 1's intro camera
  Ref<GameObject> controlls;
  Ref<GameObject> Player;
  Ref<GameObject> Plusmark;
  std::vector<Ref<GameObject>> Level_start_point;  // start pose per level
  Ref<GameObject> Pause_Dialouge_Box;              // optional
  Ref<GameObject> Level_Complete_Dialogbox;
  Ref<GameObject> Level_Fail;                // optional
  std::vector<Ref<GameObject>> audiosource;  // two objects with an AudioSource
  int quality = 0;                           // "qualitylvl" read at creation

  // ---- Operations -------------------------------------------------------
  // Level won: "UnlockLevels" raised to the level + 1, time frozen, the
  // level-complete dialog shown, the rating prompt asked. Safe to call on
  // every frame.
  void onComplete();
  // Level failed: the level-failed dialog (if set) shown with time frozen;
  // the rating prompt asked in either case. Safe to call repeatedly.
  void LevelFail();
  // The objective panel's button: hides it and lets game time run.
  void _ObjectiveOK();
  // Through the ad gate: `ShowPauseDialog`.
  void Pause();
  // Shows the pause dialog (if set) and freezes time at the next processing
  // of delayed calls.
  void ShowPauseDialog();
  void FreezeTime();
  // Cancels a pending freeze, lets time run, hides the pause dialog.
  void Resume();
  // Through the ad gate: time scale 1, "GamePlay" again (same level).
  void Restart();
  // Through the ad gate: "LevelNo" + 1, then "GamePlay" after levels 1..3,
  // "LevelSelection" after level 4.
  void Next();
  // Through the ad gate: time scale 1, "MainMenu".
  void MainMenu();
  // The level-complete dialog (if set) with time frozen; nothing else.
  void levelcomoletedilaouge();
  // Shows the objective of `levelNo`, freezes time, activates the level and
  // its intro and schedules the intro's end. Other level numbers: nothing.
  void levelsActive();
  // The intro ends: controls, player and crosshair appear and the player is
  // put at the level's start point.
  void EndIntroL1();
  void EndIntroL2();
  void EndIntroL3();
  void EndIntroL4();

 protected:
  // The creation step: sound, quality, the singleton rule, the level.
  void Awake() override;

 private:
  void ApplySound();
  void EndIntro(int level);
  GameObject* IntroObject(int level);

  int levelNo = 0;     // "LevelNo" read at creation
  int soundState = 0;  // "Sound" read at creation
  flow::SceneRefs refs_{*this, "GameManager"};
};

}  // namespace morva
