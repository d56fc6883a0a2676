/*
 * Runs the level menu. Start takes the locks off the unlocked levels' buttons, and Choose later
 * reads those same lock objects to decide whether a level may open. A choice is stored as a
 * preference before the delayed scene load, which is how it reaches the gameplay scene.
 */
#include "game/flow/level_selection.h"

#include <limits>

#include "game/flow/game_prefs.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/reflect/builder.h"

namespace morva {

namespace {
constexpr const char* kLevelSelection = "LevelSelection";
constexpr float kLoadingSeconds = 3;
}  // namespace

MORVA_DEFINE_COMPONENT(LevelSelection)

void LevelSelection::Describe(TypeBuilder<LevelSelection>& t) {
  t.Field("Level", &LevelSelection::Level)
      .Field("Loading", &LevelSelection::Loading)
      .Field("audiosource", &LevelSelection::audiosource)
      .Field("selectedLevel", &LevelSelection::selectedLevel)
      .Field("soundState", &LevelSelection::soundState)
      .Method("OnLevelSelect", &LevelSelection::OnLevelSelect)
      .Method("onBack", &LevelSelection::onBack)
      .Method("LoadMainMenu", &LevelSelection::LoadMainMenu)
      .Method("LoadGamePlay", &LevelSelection::LoadGamePlay);
}

void LevelSelection::Start() {
  // GameManager::Next can lead here with time still frozen by onComplete; at scale 0 the delayed
  // load in Choose would not come due.
  engine().time().SetTimeScale(1);
  soundState = flow::GetStoredPref(*this, flow::kPrefSound);
  if (soundState == 0 || soundState == 1) {
    GameObject* holder = refs_.Need(audiosource, "audiosource");
    AudioSource* source = holder ? refs_.NeedAudio(*holder, "audiosource") : nullptr;
    // Ends the whole step, so the locks stay as the scene has them. Any other sound value skips
    // the lookup and goes on.
    if (!source) return;
    source->SetEnabled(soundState == 1);
  }
  selectedLevel = 0;
  int unlocked = flow::GetPref(*this, flow::kPrefUnlockLevels);
  if (unlocked < 0) return;
  if (unlocked == 0) {
    unlocked = 1;
    flow::SetPref(*this, flow::kPrefUnlockLevels, unlocked);
  } else if (unlocked >= flow::kLevelCount) {
    unlocked = flow::kLevelCount;
    flow::SetPref(*this, flow::kPrefUnlockLevels, unlocked);
  }
  // With 2 unlocked, Level[0] and Level[1] lose their locks. The cap above keeps the index at 3 or
  // below.
  for (int i = 0; i < unlocked; ++i) {
    GameObject* button = refs_.Need(Level, i, "Level");
    GameObject* lock = button ? refs_.NeedChild(*button, 0, flow::Indexed("Level", i)) : nullptr;
    // One missing button or lock ends the loop, leaving the later levels locked.
    if (!lock) return;
    lock->SetActive(false);
  }
}

void LevelSelection::OnLevelSelect(int no) {
  flow::ThroughAdGate(*this, kLevelSelection, [this, no] { Choose(no); });
}

void LevelSelection::Choose(int no) {
  // Level n's button is Level[n - 1]; the lowest int, which only the driver
  // can send, stands at the lowest index rather than overflowing.
  const int index = no == std::numeric_limits<int>::min() ? no : no - 1;
  GameObject* button = refs_.Need(Level, index, "Level");
  GameObject* lock = button ? refs_.NeedChild(*button, 0, flow::Indexed("Level", index)) : nullptr;
  // No preference is read here: the overlay's state alone decides.
  if (!lock || lock->activeInHierarchy()) return;
  selectedLevel = no;
  GameObject* loading = refs_.Need(Loading, "Loading");
  if (!loading) return;
  loading->SetActive(true);
  // Must precede the load, since GameManager::Awake reads this key. A missing overlay returns
  // earlier and leaves the stored level unchanged.
  flow::SetPref(*this, flow::kPrefLevelNo, selectedLevel);
  Invoke(&LevelSelection::LoadGamePlay, kLoadingSeconds);
}

void LevelSelection::LoadGamePlay() { engine().LoadScene("GamePlay"); }

void LevelSelection::onBack() {
  flow::ThroughAdGate(*this, kLevelSelection, [this] { LoadMainMenu(); });
}

void LevelSelection::LoadMainMenu() {
  GameObject* loading = refs_.Need(Loading, "Loading");
  // Without the overlay the menu is not loaded either.
  if (!loading) return;
  loading->SetActive(true);
  engine().LoadScene("MainMenu");
}

}  // namespace morva
