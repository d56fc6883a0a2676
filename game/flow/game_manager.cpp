#include "game/flow/game_manager.h"

#include <algorithm>
#include <string>

#include "game/flow/captions.h"
#include "game/flow/game_prefs.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/reflect/builder.h"

namespace morva {

namespace {

struct GameManagerClassWide {
  Ref<GameManager> _Obj;
};

// One row per level: which objective text it shows, how long its intro
// plays (seconds of game time after the objective is acknowledged) and the
// step that ends it.
struct LevelRow {
  int objectiveChild;
  float introSeconds;
  void (GameManager::*endIntro)();
};

const LevelRow kRows[flow::kLevelCount] = {
    {0, 10, &GameManager::EndIntroL1},
    {1, 8, &GameManager::EndIntroL2},
    {2, 5, &GameManager::EndIntroL3},
    {3, 8, &GameManager::EndIntroL4},
};

constexpr const char* kGameManager = "GameManager";

}  // namespace

MORVA_DEFINE_COMPONENT(GameManager)

void GameManager::Describe(TypeBuilder<GameManager>& t) {
  t.Field("Objective", &GameManager::Objective)
      .Field("Levels", &GameManager::Levels)
      .Field("CutSceneCam", &GameManager::CutSceneCam)
      .Field("controlls", &GameManager::controlls)
      .Field("Player", &GameManager::Player)
      .Field("Plusmark", &GameManager::Plusmark)
      .Field("Level_start_point", &GameManager::Level_start_point)
      .Field("Pause_Dialouge_Box", &GameManager::Pause_Dialouge_Box)
      .Field("Level_Complete_Dialogbox", &GameManager::Level_Complete_Dialogbox)
      .Field("Level_Fail", &GameManager::Level_Fail)
      .Field("audiosource", &GameManager::audiosource)
      .Field("quality", &GameManager::quality)
      .Field("levelNo", &GameManager::levelNo)
      .Field("soundState", &GameManager::soundState)
      .Method("onComplete", &GameManager::onComplete)
      .Method("LevelFail", &GameManager::LevelFail)
      .Method("_ObjectiveOK", &GameManager::_ObjectiveOK)
      .Method("Pause", &GameManager::Pause)
      .Method("ShowPauseDialog", &GameManager::ShowPauseDialog)
      .Method("FreezeTime", &GameManager::FreezeTime)
      .Method("Resume", &GameManager::Resume)
      .Method("Restart", &GameManager::Restart)
      .Method("Next", &GameManager::Next)
      .Method("MainMenu", &GameManager::MainMenu)
      .Method("levelcomoletedilaouge", &GameManager::levelcomoletedilaouge)
      .Method("levelsActive", &GameManager::levelsActive)
      .Method("EndIntroL1", &GameManager::EndIntroL1)
      .Method("EndIntroL2", &GameManager::EndIntroL2)
      .Method("EndIntroL3", &GameManager::EndIntroL3)
      .Method("EndIntroL4", &GameManager::EndIntroL4);
}

GameManager* GameManager::instance(Engine& engine) {
  auto& shared = engine.ClassWide<GameManagerClassWide>();
  if (GameManager* live = shared._Obj.Get()) return live;
  if (auto* found = engine.FindComponent<GameManager>()) {
    shared._Obj = found;
    return found;
  }
  // Its creation step runs inside AddComponent and makes it `_Obj`.
  auto* made = engine.CreateObject(kGameManager)->AddComponent<GameManager>();
  shared._Obj = made;
  return made;
}

void GameManager::Awake() {
  engine().time().SetTimeScale(1);
  soundState = flow::GetStoredPref(*this, flow::kPrefSound);
  ApplySound();
  quality = flow::GetPref(*this, flow::kPrefQuality);
  auto& shared = engine().ClassWide<GameManagerClassWide>();
  if (!shared._Obj)
    shared._Obj = this;
  else if (shared._Obj != this)
    engine().Destroy(&gameObject());  // the rest of the step still runs
  flow::ApplyQuality(*this, quality);
  levelNo = flow::GetStoredPref(*this, flow::kPrefLevelNo);
  Log(std::to_string(levelNo));
  levelsActive();
}

// "Sound" 0 disables both sources, 1 enables both (element 0 first); any
// other value leaves them as the scene has them.
void GameManager::ApplySound() {
  if (soundState != 0 && soundState != 1) return;
  for (int i = 0; i < 2; ++i) {
    GameObject* holder = refs_.Need(audiosource, i, "audiosource");
    if (!holder) return;
    AudioSource* source = refs_.NeedAudio(*holder, flow::Indexed("audiosource", i));
    if (!source) return;
    source->SetEnabled(soundState == 1);
  }
}

void GameManager::levelsActive() {
  if (levelNo < 1 || levelNo > flow::kLevelCount) return;
  const LevelRow& row = kRows[levelNo - 1];
  GameObject* objective = refs_.Need(Objective, "Objective");
  if (!objective) return;
  objective->SetActive(true);
  flow::HushCaptions(*this, true);
  GameObject* text = refs_.NeedChild(*objective, row.objectiveChild, "Objective");
  if (!text) return;
  text->SetActive(true);
  engine().time().SetTimeScale(0);
  GameObject* root = refs_.Need(Levels, levelNo - 1, "Levels");
  if (!root) return;
  root->SetActive(true);
  GameObject* intro = IntroObject(levelNo);
  if (!intro) return;
  intro->SetActive(true);
  // Scheduled while time stands still: the intro's time runs only once the
  // objective has been acknowledged.
  Invoke(row.endIntro, row.introSeconds);
}

GameObject* GameManager::IntroObject(int level) {
  if (level == 1) return refs_.Need(CutSceneCam, 0, "CutSceneCam");
  GameObject* root = refs_.Need(Levels, level - 1, "Levels");
  return root ? refs_.NeedChild(*root, 0, flow::Indexed("Levels", level - 1)) : nullptr;
}

void GameManager::EndIntroL1() { EndIntro(1); }
void GameManager::EndIntroL2() { EndIntro(2); }
void GameManager::EndIntroL3() { EndIntro(3); }
void GameManager::EndIntroL4() { EndIntro(4); }

void GameManager::EndIntro(int level) {
  GameObject* intro = IntroObject(level);
  if (!intro) return;
  intro->SetActive(false);
  GameObject* controls = refs_.Need(controlls, "controlls");
  if (!controls) return;
  controls->SetActive(true);
  GameObject* player = refs_.Need(Player, "Player");
  if (!player) return;
  player->SetActive(true);
  GameObject* crosshair = refs_.Need(Plusmark, "Plusmark");
  if (!crosshair) return;
  crosshair->SetActive(true);
  GameObject* start = refs_.Need(Level_start_point, level - 1, "Level_start_point");
  if (!start) return;
  player->transform().SetPosition(start->transform().position());
  player->transform().SetRotation(start->transform().rotation());
}

void GameManager::_ObjectiveOK() {
  GameObject* objective = refs_.Need(Objective, "Objective");
  if (!objective) return;
  objective->SetActive(false);
  flow::HushCaptions(*this, false);
  engine().time().SetTimeScale(1);
}

void GameManager::Pause() {
  flow::ThroughAdGate(*this, kGameManager, [this] { ShowPauseDialog(); });
}

void GameManager::ShowPauseDialog() {
  GameObject* dialog = Pause_Dialouge_Box.Get();
  if (!dialog) return;
  dialog->SetActive(true);
  flow::HushCaptions(*this, true);
  Invoke(&GameManager::FreezeTime, 0);  // after the dialog is up, not inside this call
}

void GameManager::FreezeTime() { engine().time().SetTimeScale(0); }

void GameManager::Resume() {
  CancelInvoke(&GameManager::FreezeTime);
  engine().time().SetTimeScale(1);
  GameObject* dialog = refs_.Need(Pause_Dialouge_Box, "Pause_Dialouge_Box");
  if (!dialog) return;
  dialog->SetActive(false);
  flow::HushCaptions(*this, false);
}

void GameManager::onComplete() {
  // Progress never goes down. "UnlockLevels" and the level are taken in
  // range (game_prefs.h: above 5 both read as 5, a level below 0 as 0) and
  // this writes at most 5: past the last level is as far as progress goes,
  // whatever `levelNo` holds.
  const int level = flow::GamePrefInRange(flow::kPrefLevelNo, levelNo);
  const int reached = level < flow::kLevelCount ? level + 1 : flow::kLevelCount + 1;
  if (flow::GetPref(*this, flow::kPrefUnlockLevels) < reached)
    flow::SetPref(*this, flow::kPrefUnlockLevels, reached);
  engine().time().SetTimeScale(0);
  GameObject* dialog = refs_.Need(Level_Complete_Dialogbox, "Level_Complete_Dialogbox");
  if (!dialog) return;
  // Called on every frame the exit is looked at: the captions are hushed
  // as the dialog opens, not again on each call.
  if (!dialog->activeSelf()) flow::HushCaptions(*this, true);
  dialog->SetActive(true);
  flow::AskForRating(*this, kGameManager);
}

void GameManager::LevelFail() {
  if (GameObject* dialog = Level_Fail.Get()) {
    if (!dialog->activeSelf()) flow::HushCaptions(*this, true);
    dialog->SetActive(true);
    engine().time().SetTimeScale(0);
  }
  flow::AskForRating(*this, kGameManager);
}

void GameManager::levelcomoletedilaouge() {
  GameObject* dialog = Level_Complete_Dialogbox.Get();
  if (!dialog) return;
  dialog->SetActive(true);
  flow::HushCaptions(*this, true);
  engine().time().SetTimeScale(0);
}

void GameManager::Restart() {
  flow::ThroughAdGate(*this, kGameManager, [this] {
    engine().time().SetTimeScale(1);
    engine().LoadScene("GamePlay");
  });
}

void GameManager::MainMenu() {
  flow::ThroughAdGate(*this, kGameManager, [this] {
    engine().time().SetTimeScale(1);
    engine().LoadScene("MainMenu");
  });
}

void GameManager::Next() {
  // The time scale is left alone: every scene sets it to 1 when it starts.
  flow::ThroughAdGate(*this, kGameManager, [this] {
    const int n = flow::GetPref(*this, flow::kPrefLevelNo);  // 0..5
    flow::SetPref(*this, flow::kPrefLevelNo, std::min(n + 1, flow::kLevelCount + 1));
    engine().LoadScene(n <= 3 ? "GamePlay" : "LevelSelection");
  });
}

}  // namespace morva
