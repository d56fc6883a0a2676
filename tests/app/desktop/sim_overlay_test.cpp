// The simulated SDKs on screen: the ad card and its buttons, the banner
// strip and the rating dialog, each acting through the simulator's own
// path so the game gets the events it expects.
#include "app/desktop/sim_overlay.h"

#include "platform/ui/pointer_router.h"

#include "tests/platform/sdk/sdk_sim_test_support.h"

namespace morva::sdk_test {
namespace {

constexpr Vec2 kScreen{1280, 720};

class SimOverlayTest : public SdkSimTest {
 protected:
  // What the overlay draws now on the 1280 x 720 window.
  DrawList Drawn() {
    DrawList list;
    overlay->Build(list, kScreen);
    return list;
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const DrawItem& item : Drawn().items)
      if (item.kind == DrawItem::Kind::Text) out.push_back(item.text.text);
    return out;
  }
  bool Shows(const std::string& text) {
    auto t = Texts();
    return std::find(t.begin(), t.end(), text) != t.end();
  }
  // The centre of the button labelled `label` (fails the test if absent).
  Vec2 ButtonAt(const std::string& label) {
    for (const DrawItem& item : Drawn().items)
      if (item.kind == DrawItem::Kind::Text && item.text.text == label)
        return {item.text.rect.x + item.text.rect.width / 2, item.text.rect.y + item.text.rect.height / 2};
    ADD_FAILURE() << "no button \"" << label << "\"";
    return {-100, -100};
  }
  // A press and release at `at` with pointer `id`; whether both were taken.
  bool Tap(Vec2 at, int id = 0) {
    const bool down = overlay->HandlePointer({PointerPhase::Down, id, at});
    const bool up = overlay->HandlePointer({PointerPhase::Up, id, at});
    EXPECT_EQ(down, up);
    return down && up;
  }
  std::shared_ptr<sdk::InterstitialAd> ShownInterstitial() {
    admob().Initialize(kApp);
    auto ad = admob().CreateInterstitial(kUnit);
    ears.Listen(*ad);
    ad->LoadAd({});
    Run(1.0);
    ad->Show();
    Run(0.0625);
    ears.heard.clear();
    return ad;
  }

  AdEars ears;
  std::unique_ptr<SimOverlay> overlay;
  void Start(const Json& settings = Json::object(), bool driverMode = false) {
    Install(settings, driverMode);
    overlay = std::make_unique<SimOverlay>(engine());
  }
};

TEST_F(SimOverlayTest, AShownInterstitialIsACardCountingDownThatItsCloseButtonCloses) {
  Start();
  EXPECT_TRUE(Drawn().items.empty());
  EXPECT_FALSE(Tap({640, 360}));  // nothing up: the game's
  auto ad = ShownInterstitial();
  EXPECT_TRUE(Shows("AdMob"));
  EXPECT_TRUE(Shows("Interstitial"));
  EXPECT_TRUE(Shows("Closes by itself in 5 s"));
  Run(2.0);
  EXPECT_TRUE(Shows("Closes by itself in 3 s"));
  // Every down is taken while the card is up, on its buttons or not.
  EXPECT_TRUE(Tap({5, 5}, -1));
  EXPECT_TRUE(overlay->HandlePointer({PointerPhase::Down, 3, {640, 700}}));
  EXPECT_TRUE(overlay->HandlePointer({PointerPhase::Move, 3, {10, 10}}));
  EXPECT_TRUE(overlay->HandlePointer({PointerPhase::Up, 3, ButtonAt("Close")}));  // began off it: no close
  Run(0.0625);
  EXPECT_TRUE(ears.heard.empty());
  const size_t before = journal.entries().size();
  EXPECT_TRUE(Tap(ButtonAt("Close")));
  Run(0.0625);
  EXPECT_EQ(ears.heard, (Lines{"closed"}));
  EXPECT_EQ(Events("admob", before), (Lines{"closed"}));
  EXPECT_TRUE(Drawn().items.empty());
  EXPECT_FALSE(Tap({640, 360}));
}

TEST_F(SimOverlayTest, RewardedCardsFollowTheSimulatorsRewardRule) {
  struct Case {
    const char* what;
    bool driverMode;
    std::vector<std::string> taps;
    Lines heard;
  };
  for (const Case& c : {Case{"closed early", false, {"Close"}, {"closed"}},
                        Case{"driver mode, earned then closed",
                             true,
                             {"Earn reward", "Close"},
                             {"reward coins 1.0", "closed"}},
                        Case{"driver mode, closed unearned", true, {"Close"}, {"closed"}}}) {
    SCOPED_TRACE(c.what);
    Open();
    Start(Json::object(), c.driverMode);
    admob().Initialize(kApp);
    auto ad = admob().CreateRewarded(kUnit);
    AdEars heard;
    heard.Listen(*ad);
    ad->LoadAd({});
    Run(1.0);
    ad->Show();
    Run(0.0625);
    EXPECT_TRUE(Shows("Rewarded video"));
    EXPECT_EQ(Shows("Driver mode: it closes when told"), c.driverMode);
    heard.heard.clear();
    for (const std::string& label : c.taps) {
      EXPECT_TRUE(Tap(ButtonAt(label)));
      Run(0.0625);
    }
    EXPECT_EQ(heard.heard, c.heard);
  }
}

TEST_F(SimOverlayTest, ASecondNetworkAdIsACardWhoseButtonsFinishIt) {
  struct Case {
    bool driverMode;
    const char* button;
    const char* heard;
  };
  for (Case c :
       {Case{false, "Skip", "finish video skipped"}, Case{true, "Finish", "finish video finished"}}) {
    SCOPED_TRACE(c.button);
    Open();
    Start(Json::object(), c.driverMode);
    SecondProbe* probe = Probe("Ads");
    second().AddListener(*probe, *probe);
    second().Initialize("1234567", false);
    Run(1.0);
    second().Show("video");
    Run(0.0625);
    EXPECT_TRUE(Shows("Second network"));
    EXPECT_TRUE(Shows("Interstitial"));
    probe->heard.clear();
    EXPECT_TRUE(Tap(ButtonAt(c.button)));
    Run(0.0625);
    EXPECT_EQ(probe->heard, (Lines{c.heard}));
    EXPECT_FALSE(Shows("Second network"));
  }
}

TEST_F(SimOverlayTest, EveryFullScreenAdIsAnOpaqueCardOverTheWholeScreen) {
  struct Case {
    const char* what;
    const char* secondPlacement;  // null: AdMob's
    bool rewarded;
  };
  for (Case c : {Case{"AdMob interstitial", nullptr, false}, Case{"AdMob rewarded", nullptr, true},
                 Case{"second network interstitial", "video", false},
                 Case{"second network rewarded", "rewardedVideo", true}}) {
    SCOPED_TRACE(c.what);
    Open();
    Start();
    std::shared_ptr<void> held;  // the ad, alive while it shows
    if (c.secondPlacement) {
      SecondProbe* probe = Probe("Ads");
      second().AddListener(*probe, *probe);
      second().Initialize("1234567", false);
      Run(1.0);
      second().Show(c.secondPlacement);
    } else if (c.rewarded) {
      admob().Initialize(kApp);
      auto ad = admob().CreateRewarded(kUnit);
      ad->LoadAd({});
      Run(1.0);
      ad->Show();
      held = ad;
    } else {
      held = ShownInterstitial();
    }
    Run(0.0625);
    // The card's ground is the first thing drawn over the game, and nothing
    // of the game shows through it.
    const DrawList list = Drawn();
    ASSERT_FALSE(list.items.empty());
    const DrawItem& ground = list.items.front();
    ASSERT_EQ(ground.kind, DrawItem::Kind::Rect);
    EXPECT_EQ(ground.rect.rect.x, 0);
    EXPECT_EQ(ground.rect.rect.y, 0);
    EXPECT_EQ(ground.rect.rect.width, kScreen.x);
    EXPECT_EQ(ground.rect.rect.height, kScreen.y);
    EXPECT_EQ(ground.rect.color.a, 1);
  }
}

TEST_F(SimOverlayTest, TheRatingDialogsButtonsAreTheSimulatorsAnswers) {
  struct Case {
    const char* button;
    const char* answer;
    bool disabled;
  };
  for (Case c :
       {Case{"Rate", "rate", true}, Case{"Later", "later", false}, Case{"Don't ask again", "never", true}}) {
    SCOPED_TRACE(c.button);
    Open();
    Start({{"review", {{"promptsPerYear", 0}, {"daysBetweenPrompts", 0}}}});  // a prompt each time
    review().RequestRating();
    ASSERT_TRUE(review().promptShowing());
    EXPECT_TRUE(Shows("Enjoying Morva?"));
    EXPECT_TRUE(Tap({3, 3}));  // off the dialog: taken, nothing answered
    EXPECT_TRUE(review().promptShowing());
    EXPECT_TRUE(Tap(ButtonAt(c.button)));
    EXPECT_FALSE(review().promptShowing());
    EXPECT_EQ(Last("review", "answer")["answer"], c.answer);
    EXPECT_EQ(review().disabled(), c.disabled);
    // "Rate" leaves the line that says which store page a phone would open,
    // and it takes no tap.
    const bool rated = std::string(c.answer) == "rate";
    EXPECT_EQ(Shows("\"Rate\" would open the game's page on Google Play"), rated);
    EXPECT_FALSE(overlay->Modal());
    Run(sim::StoreReviewSim::kStoreNoticeSeconds + 0.25);
    EXPECT_TRUE(Drawn().items.empty());
    review().SetDisabled(false);
  }
}

TEST_F(SimOverlayTest, AVisibleBannerIsAStripOfItsSizeAtItsPositionThatClicksWhenTapped) {
  Start();
  admob().Initialize(kApp);
  auto banner = admob().CreateBanner(kUnit, sdk::AdSize::Banner(), sdk::AdPosition::Top);
  ears.Listen(*banner);
  banner->LoadAd({});
  Run(1.0);
  EXPECT_TRUE(overlay->BannerRects(kScreen).empty());  // loaded, not shown yet
  banner->Show();
  // 320 x 50 dp at 1080 / 411.4 pixels per dp: the same share of the
  // height as on a 1080-pixel phone, at the top centre.
  struct Case {
    Vec2 screen;
    Rect want;
  };
  for (Case c : {Case{{2400, 1080}, {780, 1080 - 131.25f, 840, 131.25f}},
                 Case{{1280, 720}, {360, 720 - 87.5f, 560, 87.5f}}}) {
    auto rects = overlay->BannerRects(c.screen);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_NEAR(rects[0].x, c.want.x, 0.01f);
    EXPECT_NEAR(rects[0].y, c.want.y, 0.01f);
    EXPECT_NEAR(rects[0].width, c.want.width, 0.01f);
    EXPECT_NEAR(rects[0].height, c.want.height, 0.01f);
  }
  EXPECT_FALSE(Drawn().items.empty());  // drawn on the 1280 x 720 window, where taps are read
  EXPECT_FALSE(Tap({640, 300}));        // below the strip: the game's
  ears.heard.clear();
  EXPECT_TRUE(Tap({640, 700}));
  Run(0.0625);
  EXPECT_EQ(ears.heard, (Lines{"leaving"}));
}

// Drawing the overlay tells the UI how far down the banner reaches, so the
// next frame's screens lie below it; a hidden banner gives the room back.
TEST_F(SimOverlayTest, TheUiKeepsBelowTheVisibleBannerAndGetsTheRoomBackWhenItHides) {
  Start();
  auto router = std::make_shared<PointerRouter>(engine());
  engine().Provide<PointerRouter>(router);
  router->SetTopInset(500);  // a stale value from a screen before
  Drawn();
  EXPECT_EQ(router->topInset(), 0);
  admob().Initialize(kApp);
  auto banner = admob().CreateBanner(kUnit, sdk::AdSize::Banner(), sdk::AdPosition::Top);
  banner->LoadAd({});
  Run(1.0);
  banner->Show();
  Drawn();
  EXPECT_NEAR(router->topInset(), 87.5f, 0.01f);  // the strip on the 1280 x 720 window
  banner->Hide();
  Drawn();
  EXPECT_EQ(router->topInset(), 0);
}

TEST(TopInset, IsHowFarDownTheLowestTopAreaReachesWithinTheScreen) {
  const Vec2 screen{1280, 720};
  EXPECT_EQ(TopInsetOf(screen, {}), 0);
  EXPECT_EQ(TopInsetOf(screen, {{360, 632.5f, 560, 87.5f}, {0, 600, 1280, 120}}), 120);
  EXPECT_EQ(TopInsetOf(screen, {{0, 600, 1280, 0}}), 0);       // an empty bar takes nothing
  EXPECT_EQ(TopInsetOf(screen, {{0, -100, 1280, 820}}), 720);  // never more than the screen
}

}  // namespace
}  // namespace morva::sdk_test
