/*
 * Keeps a menu in step with three stored preferences: Start reads them and sets music, marks,
 * quality and the privacy notice to match, and the button methods write them back and update the
 * same objects. Object changes go through SetActive and SetMusic, which find references through
 * refs_ and return false when one is missing. Callers chain those results with &&, so a sequence
 * ends at the first gap. Work that waits for the ad gate is handed to it as a lambda.
 */
#include "game/flow/main_menu.h"

#include "formats/deployment_settings.h"
#include "game/flow/game_prefs.h"
#include "imports/imports.h"
#include "platform/audio/audio_source.h"
#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/reflect/builder.h"

namespace morva {

namespace {
constexpr const char* kMainMenu = "MainMenu";
}  // namespace

MORVA_DEFINE_COMPONENT(MainMenu)

void MainMenu::Describe(TypeBuilder<MainMenu>& t) {
  // These strings are the names scene data uses, so they keep the members' spelling; changing one
  // cuts off the scenes that use it.
  t.Field("SettingDialouge", &MainMenu::SettingDialouge)
      .Field("highquality", &MainMenu::highquality)
      .Field("Mediumquality", &MainMenu::Mediumquality)
      .Field("lowquality", &MainMenu::lowquality)
      .Field("on", &MainMenu::on)
      .Field("off", &MainMenu::off)
      .Field("audiosource", &MainMenu::audiosource)
      .Field("PrivacyDialogue", &MainMenu::PrivacyDialogue)
      .Field("quality", &MainMenu::quality)
      .Field("moreAppsUrl", &MainMenu::moreAppsUrl)
      .Field("soundState", &MainMenu::soundState)
      .Method("onPlay", &MainMenu::onPlay)
      .Method("onOption", &MainMenu::onOption)
      .Method("OptionDialougeHide", &MainMenu::OptionDialougeHide)
      .Method("ShowSettingDialog", &MainMenu::ShowSettingDialog)
      .Method("HideSettingDialog", &MainMenu::HideSettingDialog)
      .Method("OnHighQuality", &MainMenu::OnHighQuality)
      .Method("OnMediumQuality", &MainMenu::OnMediumQuality)
      .Method("OnLowQuality", &MainMenu::OnLowQuality)
      .Method("SoundOn", &MainMenu::SoundOn)
      .Method("Soundoff", &MainMenu::Soundoff)
      .Method("AgreeButton", &MainMenu::AgreeButton)
      .Method("Decline", &MainMenu::Decline)
      .Method("onRateus", &MainMenu::onRateus)
      .Method("onMoreApp", &MainMenu::onMoreApp)
      .Method("Exit", &MainMenu::Exit)
      .Method("setqualityvalues", &MainMenu::setqualityvalues);
}

void MainMenu::Awake() {
  // Here the deployment's link, when it has one, wins over the scene's.
  if (const std::string& deployed = ImportsOf(*this).deployment().moreAppsUrl; !deployed.empty())
    moreAppsUrl = deployed;
}

void MainMenu::Start() {
  // Time scale belongs to the engine, not to this component, so a freeze still in force when the
  // menu starts is lifted here.
  engine().time().SetTimeScale(1);
  soundState = flow::GetStoredPref(*this, flow::kPrefSound);
  // A missing music or mark reference ends Start here, before quality is applied or the privacy
  // notice is decided.
  if (soundState == 0 && !(SetMusic(false) && ShowSoundMarks(false))) return;
  if (soundState == 1 && !(SetMusic(true) && ShowSoundMarks(true))) return;
  quality = flow::GetPref(*this, flow::kPrefQuality);
  flow::ApplyQuality(*this, quality);
  // Quality is already in force by now; a missing mark ends only what follows, and the notice
  // keeps the state the scene gave it.
  if (!ShowQualityMark()) return;
  const int privacy = flow::GetPref(*this, flow::kPrefPrivacyCheck);
  if (privacy == 1) SetActive(PrivacyDialogue, "PrivacyDialogue", false);
  if (privacy == 0) SetActive(PrivacyDialogue, "PrivacyDialogue", true);
}

// The field name serves only the log line that Need writes for an unset reference; the result lets
// callers stop a sequence.
bool MainMenu::SetActive(const Ref<GameObject>& object, const char* field, bool active) {
  GameObject* g = refs_.Need(object, field);
  if (!g) return false;
  g->SetActive(active);
  return true;
}

// An unset holder and a holder with no AudioSource each log their own line under the same field
// name. Only the component is switched; the holder object keeps its state.
bool MainMenu::SetMusic(bool enabled) {
  GameObject* holder = refs_.Need(audiosource, "audiosource");
  AudioSource* source = holder ? refs_.NeedAudio(*holder, "audiosource") : nullptr;
  if (!source) return false;
  source->SetEnabled(enabled);
  return true;
}

// The mark of the current state shown, the other hidden (hidden first).
bool MainMenu::ShowSoundMarks(bool soundOn) {
  // With `off` unset, && stops before `on` is touched.
  if (soundOn) return SetActive(off, "off", false) && SetActive(on, "on", true);
  return SetActive(on, "on", false) && SetActive(off, "off", true);
}

// A void wrapper for the method table; a missing mark has already been logged, so the result can
// be dropped.
void MainMenu::setqualityvalues() { ShowQualityMark(); }

// Each Mark pairs a pointer to member with its name, so `this->*hide1.field` picks the reference
// on this instance and the name can go to the log.
bool MainMenu::ShowMark(Mark hide1, Mark hide2, Mark show) {
  return SetActive(this->*hide1.field, hide1.name, false) &&
         SetActive(this->*hide2.field, hide2.name, false) && SetActive(this->*show.field, show.name, true);
}

bool MainMenu::ShowQualityMark() {
  const Mark high{&MainMenu::highquality, "highquality"}, medium{&MainMenu::Mediumquality, "Mediumquality"},
      low{&MainMenu::lowquality, "lowquality"};
  // At most one of the three tests matches. Quality 3 hides high and low, then shows medium;
  // quality 2 matches none and returns true, so Start carries on to the privacy notice.
  if (quality == 5 && !ShowMark(medium, low, high)) return false;
  if (quality == 3 && !ShowMark(high, low, medium)) return false;
  if (quality == 0 && !ShowMark(high, medium, low)) return false;
  return true;
}

// The choice is applied and stored before any mark is touched, so a missing mark costs only the
// display, not the setting.
bool MainMenu::SelectQuality(int level, Mark hide1, Mark hide2, Mark show) {
  flow::ApplyQuality(*this, level);
  flow::SetPref(*this, flow::kPrefQuality, level);
  return ShowMark(hide1, hide2, show);
}

void MainMenu::OnHighQuality() {
  SelectQuality(5, {&MainMenu::Mediumquality, "Mediumquality"}, {&MainMenu::lowquality, "lowquality"},
                {&MainMenu::highquality, "highquality"});
}
void MainMenu::OnMediumQuality() {
  SelectQuality(3, {&MainMenu::highquality, "highquality"}, {&MainMenu::lowquality, "lowquality"},
                {&MainMenu::Mediumquality, "Mediumquality"});
}
void MainMenu::OnLowQuality() {
  SelectQuality(0, {&MainMenu::highquality, "highquality"}, {&MainMenu::Mediumquality, "Mediumquality"},
                {&MainMenu::lowquality, "lowquality"});
}

// Stored first, so the choice is kept even without an AudioSource. The marks change only after the
// music did, so they do not announce a state the music failed to take.
void MainMenu::SoundOn() {
  flow::SetPref(*this, flow::kPrefSound, 1);
  if (SetMusic(true)) ShowSoundMarks(true);
}

void MainMenu::Soundoff() {
  flow::SetPref(*this, flow::kPrefSound, 0);
  if (SetMusic(false)) ShowSoundMarks(false);
}

void MainMenu::AgreeButton() {
  flow::SetPref(*this, flow::kPrefSound, 1);
  // The answer is recorded only once music and marks have both worked; otherwise PrivacyCheck
  // keeps its old value and the notice is not hidden.
  if (!(SetMusic(true) && ShowSoundMarks(true))) return;
  flow::SetPref(*this, flow::kPrefPrivacyCheck, 1);
  SetActive(PrivacyDialogue, "PrivacyDialogue", false);
}

void MainMenu::Decline() { AgreeButton(); }

void MainMenu::ShowSettingDialog() { SetActive(SettingDialouge, "SettingDialouge", true); }
void MainMenu::HideSettingDialog() { SetActive(SettingDialouge, "SettingDialouge", false); }

void MainMenu::onPlay() {
  // The lambda holds a bare `this`, so this component must still exist when the gate runs it.
  flow::ThroughAdGate(*this, kMainMenu, [this] { engine().LoadScene("LevelSelection"); });
}

void MainMenu::onOption() {
  flow::ThroughAdGate(*this, kMainMenu, [this] { ShowSettingDialog(); });
}

void MainMenu::OptionDialougeHide() {
  flow::ThroughAdGate(*this, kMainMenu, [this] { HideSettingDialog(); });
}

void MainMenu::onRateus() { flow::AskForRating(*this, kMainMenu); }

void MainMenu::onMoreApp() {
  flow::ThroughAdGate(*this, kMainMenu, [this] {
    Imports& in = ImportsOf(*this);
    // Has is asked first so that device() is not called when the part is absent; absence and a
    // refused link end in the same log line.
    if (!in.Has(Part::Device) || !in.device().OpenURL(moreAppsUrl))
      Log("MainMenu: cannot open moreAppsUrl '" + moreAppsUrl + "'");
  });
}

void MainMenu::Exit() { ImportsOf(*this).device().Quit(); }

}  // namespace morva
