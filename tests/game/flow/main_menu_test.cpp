// The main menu on the game's own "MainMenu" scene: what its start applies
// from the stored preferences (values it never writes included), the
// settings and privacy buttons, and which buttons go through the ad gate.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ads/plexo_admb_ads_controller.h"
#include "formats/deployment_settings.h"
#include "game/flow/main_menu.h"
#include "platform/audio/audio_source.h"
#include "platform/sdk/second_network.h"
#include "tests/ads/ads_test_support.h"
#include "tests/game/flow/flow_test_support.h"

namespace morva::flow_test {
namespace {

// Paths into the MainMenu scene. The five marks sit inside the settings dialog, which is closed
// after a normal start, so tests read them with Shown rather than Active.
constexpr const char* kSettings = "/Canvas/SettingsDialog";
constexpr const char* kPrivacy = "/Canvas/PrivacyDialog";
constexpr const char* kOn = "/Canvas/SettingsDialog/Box/SoundOn/Mark";
constexpr const char* kOff = "/Canvas/SettingsDialog/Box/SoundOff/Mark";
constexpr const char* kHigh = "/Canvas/SettingsDialog/Box/High/Mark";
constexpr const char* kMedium = "/Canvas/SettingsDialog/Box/Medium/Mark";
constexpr const char* kLow = "/Canvas/SettingsDialog/Box/Low/Mark";
constexpr const char* kMusic = "/MenuMusic";

// Tests set preferences or scene state, let the start step apply them, then call the button
// handlers directly and compare the store, the device, the marks and the music. The ad gate is met
// in three forms: with no controller, with one that has no ad ready, and with a fake network whose
// ad the test closes itself.
class MainMenuTest : public FlowTest {
 public:
  // The menu loaded and its start step run.
  MainMenu* Open() {
    Load("MainMenu");
    Frames();
    return menu();
  }
  // Looked up on every call, because each scene load brings a new menu and a pointer kept from
  // before would be stale.
  MainMenu* menu() { return engine.FindComponent<MainMenu>(); }
  // Which quality marks are up: "H--", "-M-", ...
  std::string Marks() {
    return std::string(Shown(kHigh) ? "H" : "-") + (Shown(kMedium) ? "M" : "-") + (Shown(kLow) ? "L" : "-");
  }
  // `activeSelf` of a mark or dialog, which may sit inside a closed dialog.
  bool Shown(const char* path) { return At(path)->activeSelf(); }
};

// No preference exists here, so this pins what missing keys mean: the notice is open, the music is
// silent and quality level 0 is applied with the Low mark.
TEST_F(MainMenuTest, AFirstStartShowsThePrivacyNoticeWithSoundOffAndLowQuality) {
  Open();
  EXPECT_TRUE(Active(kPrivacy));
  EXPECT_FALSE(SourceEnabled(kMusic));
  EXPECT_TRUE(Shown(kOff));
  EXPECT_FALSE(Shown(kOn));
  EXPECT_FALSE(Shown(kHigh));
  EXPECT_FALSE(Shown(kMedium));
  EXPECT_TRUE(Shown(kLow));
  EXPECT_EQ(device->qualityLevel(), 0);
  EXPECT_EQ(timeScale(), 1);
  EXPECT_FALSE(Active(kSettings));
}

TEST_F(MainMenuTest, EitherPrivacyAnswerTurnsTheSoundOnAndKeepsTheNoticeAwayLater) {
  // Both answers must have the same effect; declining also stores PrivacyCheck 1 and turns the
  // sound on.
  for (auto answer : {&MainMenu::AgreeButton, &MainMenu::Decline}) {
    // Brings back the first-start state, so the second answer is not helped by what the first one
    // stored.
    prefs->DeleteAll();
    (Open()->*answer)();
    EXPECT_EQ(Pref("Sound"), 1);
    EXPECT_EQ(Pref("PrivacyCheck"), 1);
    EXPECT_TRUE(SourceEnabled(kMusic));
    EXPECT_TRUE(Shown(kOn));
    EXPECT_FALSE(Shown(kOff));
    EXPECT_FALSE(Active(kPrivacy));
    // A second start has only the stored values to go by, which proves the answer was saved and
    // not just shown.
    Open();
    EXPECT_FALSE(Active(kPrivacy));
    EXPECT_TRUE(SourceEnabled(kMusic));
  }
}

TEST_F(MainMenuTest, EachQualityButtonAppliesStoresAndMarksItsLevelAndTheNextStartDoesTheSame) {
  struct Case {
    void (MainMenu::*button)();
    int level;
    const char* marks;
  };
  for (auto [button, level, marks] : {Case{&MainMenu::OnHighQuality, 5, "H--"},
                                      {&MainMenu::OnMediumQuality, 3, "-M-"},
                                      {&MainMenu::OnLowQuality, 0, "--L"}}) {
    SCOPED_TRACE(marks);
    MainMenu* m = Open();
    // Level 2 belongs to none of the three buttons (5, 3 and 0), so the level checked below must
    // come from the press.
    device->SetQualityLevel(2);
    (m->*button)();
    EXPECT_EQ(Pref("qualitylvl"), level);
    EXPECT_EQ(device->qualityLevel(), level);
    EXPECT_EQ(Marks(), marks);
    // Moved away again, so that the next start has to apply the stored level itself.
    device->SetQualityLevel(2);
    Open();
    EXPECT_EQ(device->qualityLevel(), level);
    EXPECT_EQ(menu()->quality, level);
    EXPECT_EQ(Marks(), marks);
  }
}

TEST_F(MainMenuTest, SoundButtonsStoreTheChoiceSwitchTheMusicAndTheMarks) {
  MainMenu* m = Open();
  m->SoundOn();
  EXPECT_EQ(Pref("Sound"), 1);
  EXPECT_TRUE(SourceEnabled(kMusic));
  EXPECT_TRUE(Shown(kOn));
  EXPECT_FALSE(Shown(kOff));
  // The first start already has the sound off, so switching off is tested only after switching on;
  // otherwise nothing would have to change.
  m->Soundoff();
  EXPECT_EQ(Pref("Sound"), 0);
  EXPECT_FALSE(SourceEnabled(kMusic));
  EXPECT_FALSE(Shown(kOn));
  EXPECT_TRUE(Shown(kOff));
}

// Values the menu never writes leave what the scene has: each case turns
// the scene's state around before the start step runs, so "left alone" and
// "set by chance to the same" cannot be confused.
TEST_F(MainMenuTest, PreferenceValuesTheMenuNeverWritesLeaveTheSceneAsItIs) {
  SetPref("Sound", 2);
  SetPref("qualitylvl", 1);
  SetPref("PrivacyCheck", 2);
  Load("MainMenu");
  At(kPrivacy)->SetActive(true);
  At(kOn)->SetActive(true);
  At(kOff)->SetActive(true);
  At(kHigh)->SetActive(true);
  // The scene file has the music on and the dialog and marks down, so this block sets each one it
  // touches the other way round.
  At(kMusic)->GetComponent<AudioSource>()->SetEnabled(false);
  Frames();
  EXPECT_TRUE(Active(kPrivacy)) << "PrivacyCheck 2";
  EXPECT_TRUE(Shown(kOn) && Shown(kOff)) << "Sound 2";
  EXPECT_FALSE(SourceEnabled(kMusic)) << "Sound 2";
  EXPECT_EQ(FieldOf(*engine.FindComponent<MainMenu>(), "soundState"), 2) << "the value as stored";
  // The quality number is passed to the device even when no button stands for it; only the marks
  // need a level they know.
  EXPECT_EQ(device->qualityLevel(), 1) << "qualitylvl 1 is applied by index";
  EXPECT_TRUE(Shown(kHigh) && !Shown(kMedium) && !Shown(kLow)) << "qualitylvl 1 marks nothing";

  // The same values over the scene as the file gives it.
  Open();
  EXPECT_FALSE(Active(kPrivacy));
  EXPECT_TRUE(SourceEnabled(kMusic));
  EXPECT_FALSE(Shown(kOn) || Shown(kOff) || Shown(kHigh) || Shown(kMedium) || Shown(kLow));
}

TEST_F(MainMenuTest, GateBoundButtonsRunTheirChangeAtOnceWithoutAnAdControllerAndTheOthersNeverAskTheGate) {
  // `gated` tells whether the press must log that the ad gate was skipped, and `done` checks the
  // button's effect right after the press, before another frame runs.
  struct Case {
    const char* name;
    void (MainMenu::*button)();
    bool gated;
    std::function<bool(MainMenuTest&)> done;
  };
  const Case cases[] = {
      {"onPlay", &MainMenu::onPlay, true,
       [](MainMenuTest& t) {
         return t.engine.pendingSceneLoad() == std::optional<std::string>("LevelSelection");
       }},
      {"onOption", &MainMenu::onOption, true, [](MainMenuTest& t) { return t.Active(kSettings); }},
      {"OptionDialougeHide", &MainMenu::OptionDialougeHide, true,
       [](MainMenuTest& t) { return !t.Shown(kSettings); }},
      {"onMoreApp", &MainMenu::onMoreApp, true, [](MainMenuTest& t) { return t.openedUrls.size() == 1; }},
      {"onRateus", &MainMenu::onRateus, false, [](MainMenuTest& t) { return t.review->requests == 1; }},
      {"SoundOn", &MainMenu::SoundOn, false, [](MainMenuTest& t) { return t.Pref("Sound") == 1; }},
      {"OnMediumQuality", &MainMenu::OnMediumQuality, false,
       [](MainMenuTest& t) { return t.Pref("qualitylvl") == 3; }},
      {"AgreeButton", &MainMenu::AgreeButton, false,
       [](MainMenuTest& t) { return t.Pref("PrivacyCheck") == 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prefs->DeleteAll();
    Load("MainMenu");
    // Done after the load, since the scene brings a controller of its own.
    RemoveAdController();
    // The hide button needs an open dialog, or its check would pass without the press doing
    // anything.
    if (c.button == &MainMenu::OptionDialougeHide) At(kSettings)->SetActive(true);
    // Drops the lines logged while loading, so the count below belongs to this press alone.
    log->Clear();
    (menu()->*c.button)();
    EXPECT_TRUE(c.done(*this));
    EXPECT_EQ(LogCount("MainMenu: no ad controller; going on without the ad gate"), c.gated ? 1u : 0u);
    // The list grows across cases, and the onMoreApp check expects exactly one entry.
    openedUrls.clear();
    Frames();  // a scene load the case asked for happens before the next case
  }
}

TEST_F(MainMenuTest, WithTheSceneAdControllerTheGateRunsTheChangeWhileNoAdIsReady) {
  MainMenu* m = Open();
  m->onOption();
  EXPECT_TRUE(Active(kSettings));
  m->OptionDialougeHide();
  EXPECT_FALSE(Active(kSettings));
  m->onPlay();
  Frames();
  EXPECT_EQ(scene(), "LevelSelection");
  // No such line means the changes went through a controller that was present, not through the
  // fallback for a missing one.
  EXPECT_EQ(LogCount("no ad controller"), 0u);
}

TEST_F(MainMenuTest, AChangeHeldByTheGateHappensWhenTheAdClosesAndNotAtAllOnceTheMenuIsGone) {
  // The second network's interstitial is always ready; it shows nothing by
  // itself, the test closes the ad.
  ads_test::Journal journal;
  auto network = std::make_shared<ads_test::FakeSecondNetwork>(journal);
  network->defaultReady = true;
  network->ready["video"] = true;
  // Starts from the parts already given and replaces only the second network. This comes before
  // Open, so that the scene's controller works with the fake.
  Imports::Parts parts = ImportsOf(engine).given();
  parts.second = network;
  ProvideImports(engine, std::move(parts));
  auto shown = [&journal] { return journal.Count("second.show"); };
  MainMenu* m = Open();
  // Plays the network's part by reporting the finished ad to the controller as its listener. The
  // controller is looked up at the time of the call, so the same helper works after a scene
  // change.
  auto closeAd = [this] {
    sdk::SecondNetworkListener* ads = PlexoAdmbAdsController::instance(engine);
    ads->OnPlexoAdsDidFinish("video", sdk::ShowResult::Finished);
  };
  RunFor(20);  // past the gate's cool-down
  m->onOption();
  ASSERT_EQ(shown(), 1u) << "an interstitial is up";
  EXPECT_FALSE(Active(kSettings)) << "the dialog waits for the ad";
  closeAd();
  EXPECT_TRUE(Active(kSettings));

  // The ad just shown starts the cool-down again, so the second request has to wait as well.
  RunFor(20);
  m->onPlay();
  ASSERT_EQ(shown(), 2u);
  engine.LoadScene("GamePlay");  // the menu goes while the ad is up
  Frames();
  // The ad's end now arrives with no menu left. Had the held change still run, it would have asked
  // for LevelSelection, and the frame below would have switched to it.
  closeAd();
  Frames();
  EXPECT_EQ(scene(), "GamePlay") << "the menu's change died with the menu";
}

TEST_F(MainMenuTest, MoreAppsOpensTheDeploymentLinkWhenGivenAndExitQuits) {
  auto settings = std::make_shared<DeploymentSettings>();
  settings->moreAppsUrl = "https://example.com/more-games";
  Imports::Parts parts = ImportsOf(engine).given();
  parts.deployment = settings;
  ProvideImports(engine, std::move(parts));
  MainMenu* m = Open();
  // The deployment's link is in the menu's own field once the start step has run; the press reads
  // that field, which is why changing it below takes effect.
  EXPECT_EQ(m->moreAppsUrl, "https://example.com/more-games");
  m->onMoreApp();
  ASSERT_EQ(openedUrls.size(), 1u);
  EXPECT_EQ(openedUrls[0], "https://example.com/more-games");
  m->moreAppsUrl = "market://details?id=x";  // not a web link: refused by the device
  m->onMoreApp();
  // Still one: the refused link adds no entry and is reported in the log instead.
  EXPECT_EQ(openedUrls.size(), 1u);
  EXPECT_EQ(LogCount("MainMenu: cannot open moreAppsUrl 'market://details?id=x'"), 1u);
  EXPECT_FALSE(device->quitRequested());
  m->Exit();
  EXPECT_TRUE(device->quitRequested());
}

TEST_F(MainMenuTest, SoundOffInTheMenuCarriesIntoLevelSelection) {
  MainMenu* m = Open();
  // Switching on first makes the stored 0 a written choice and not merely a missing key.
  m->SoundOn();
  m->Soundoff();
  m->onPlay();
  // The first frame ends with the scene change and the second runs the new screen's start step,
  // which applies the stored sound.
  Frames(2);
  ASSERT_EQ(scene(), "LevelSelection");
  EXPECT_FALSE(SourceEnabled("/LevelMusic"));
}

TEST_F(MainMenuTest, AMissingReferenceAbandonsTheOperationWithOneLineAndNoCrash) {
  MainMenu* m = Open();
  m->SettingDialouge = nullptr;
  m->ShowSettingDialog();
  // The repeated call must add no second line, as a missing reference is reported once.
  m->ShowSettingDialog();
  EXPECT_EQ(LogCount("MainMenu: SettingDialouge is not set"), 1u);
  m->off = nullptr;
  // The order matters: the music is switched first, then the `off` mark, then the `on` mark. With
  // `off` missing, the music plays but the `on` mark stays down.
  m->SoundOn();  // stops at the missing mark, after the music
  EXPECT_TRUE(SourceEnabled(kMusic));
  EXPECT_FALSE(Shown(kOn));
  EXPECT_EQ(LogCount("MainMenu: off is not set"), 1u);
}

}  // namespace
}  // namespace morva::flow_test
