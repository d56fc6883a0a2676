// Rewarded videos: which network shows, when the reward callback runs, and
// the second network's finish notification for both of its placements.
#include <algorithm>

#include "tests/ads/ads_test_support.h"

namespace morva::ads_test {
namespace {

using Lines = std::vector<std::string>;
using sdk::ShowResult;

// Tests that need one world use the one this fixture holds, so they call Create, Get and journal
// directly. Tests that loop over a table build an AdsWorld per row instead, so no callback, loaded
// flag or journal line passes from one row to the next.
class AdsRewarded : public AdsFixture {};

// The draw only sets which network is tried first: 1 starts with AdMob, 0 with the second network.
// The other one is the fallback, so draw 0 with only AdMob ready still ends in "rewarded.show",
// after a load request to the second network.
TEST_F(AdsRewarded, TheDrawPicksTheNetworkAndOnlyAShowKeepsTheCallback) {
  enum class Admob { LoadedAndDue, ShownRecently, NotLoaded, NotAllowed };
  // Selects which network's completion event the test raises after the show, and whether the
  // reward is expected to follow.
  enum class Shown { Admob, Second, Nothing };
  struct Case {
    const char* name;
    int draw;
    bool admobOnly;
    Admob admob;
    bool secondReady;
    // The exact journal of the show call, in order. Load requests made for a network that was not
    // ready are part of it.
    Lines expected;
    Shown shown;
  };
  const std::string recreate = std::string("rewarded.create ") + kRewardedId;
  const std::string reload = std::string("rewarded.load ") + kRewardedId;
  // An AdMob ad that is not loaded is requested again only in the row where AdMob is tried first.
  // With draw 0 and nothing ready the journal holds just the second network's load.
  const Case cases[] = {
      {"draw 1, AdMob due", 1, false, Admob::LoadedAndDue, true, {"rewarded.show"}, Shown::Admob},
      {"draw 1, AdMob shown 20 s ago, second not ready",
       1,
       false,
       Admob::ShownRecently,
       false,
       {"second.load rewardedVideo"},
       Shown::Nothing},
      {"draw 1, AdMob not loaded, second ready",
       1,
       false,
       Admob::NotLoaded,
       true,
       {recreate, reload, "second.show rewardedVideo"},
       Shown::Second},
      {"draw 0, second ready",
       0,
       false,
       Admob::LoadedAndDue,
       true,
       {"second.show rewardedVideo"},
       Shown::Second},
      {"draw 0, second not ready, AdMob due",
       0,
       false,
       Admob::LoadedAndDue,
       false,
       {"second.load rewardedVideo", "rewarded.show"},
       Shown::Admob},
      {"draw 0, nothing ready",
       0,
       false,
       Admob::NotLoaded,
       false,
       {"second.load rewardedVideo"},
       Shown::Nothing},
      {"draw 0 with testingAdmobOnly", 0, true, Admob::LoadedAndDue, true, {"rewarded.show"}, Shown::Admob},
      {"AdMob not allowed, second ready",
       1,
       false,
       Admob::NotAllowed,
       true,
       {"second.show rewardedVideo"},
       Shown::Second},
      {"AdMob not allowed, nothing ready",
       1,
       false,
       Admob::NotAllowed,
       false,
       {"second.load rewardedVideo"},
       Shown::Nothing},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    AdsWorld w;
    PlexoAdmbAdsController* c = nullptr;
    // Start-up without AdMob writes its own journal lines, so they are taken here; otherwise they
    // would appear in front of the expected lines of the show call.
    if (k.admob == Admob::NotAllowed) {
      c = w.Create();
      w.engine.Step(0.1);
      c->EmergencyInitAds();
      w.AdvanceTo(40);
      w.journal.Take();
    } else {
      c = w.StartedWithAdmob(40);
      // Moves the last show to 20 s before now while the ad stays loaded, so the elapsed time
      // alone keeps AdMob from showing.
      if (k.admob == Admob::ShownRecently) w.Set(*c, "lastAdmobRewardedTime", w.now() - 20);
      if (k.admob == Admob::NotLoaded) w.RewardedFailed();
    }
    w.random->draw = k.draw;
    c->testingAdmobOnly = k.admobOnly;
    w.second->ready["rewardedVideo"] = k.secondReady;

    c->ShowRewardedVideoForAReward(w.Note("reward"));
    // Take also empties the journal, so the count of "reward" below sees only what the completion
    // event causes.
    EXPECT_EQ(w.journal.Take(), k.expected);
    if (k.shown == Shown::Admob) {
      EXPECT_EQ(w.Get(*c, "lastAdmobRewardedTime"), w.now());
      w.RewardEarned();
    } else {
      // Raised for the Nothing rows too. A callback that had been kept although no ad was shown
      // would run here and make the count 1 instead of 0.
      w.second->listener->OnPlexoAdsDidFinish("rewardedVideo", ShowResult::Finished);
    }
    EXPECT_EQ(w.journal.Count("reward"), k.shown == Shown::Nothing ? 0u : 1u);
  }
}

// The held flag is true before and after the failed show, so it cannot tell which callback is
// held. The finish notification settles it: the slot is emptied, yet "reward" never reaches the
// journal.
TEST_F(AdsRewarded, NothingShownKeepsWhateverCallbackWasHeld) {
  auto* c = Create();
  engine.Step(0.1);
  EXPECT_TRUE(Get(*c, "rewardCallback").get<bool>());  // the do-nothing callback
  c->ShowRewardedVideoForAReward(Note("reward"));      // nothing ready anywhere
  EXPECT_TRUE(Get(*c, "rewardCallback").get<bool>());
  c->OnPlexoAdsDidFinish("rewardedVideo", ShowResult::Finished);  // runs the do-nothing one
  EXPECT_FALSE(Get(*c, "rewardCallback").get<bool>());
  EXPECT_EQ(journal.Count("reward"), 0u);
}

TEST_F(AdsRewarded, TheEarnedRewardRunsTheCallbackOnceAndTheCloseReloads) {
  auto* c = StartedWithAdmob(40);
  c->ShowRewardedVideoForAReward(Note("reward"));
  ASSERT_EQ(journal.Take(), (Lines{"rewarded.show"}));
  EXPECT_TRUE(Get(*c, "admobRewardedLoaded").get<bool>());  // still flagged while shown

  // Two reward events for a single show must pay once. The first runs the callback and clears it,
  // the second adds no line.
  RewardEarned();
  RewardEarned();  // the handler unsubscribed itself
  EXPECT_EQ(journal.Take(), (Lines{"reward"}));
  EXPECT_FALSE(Get(*c, "rewardCallback").get<bool>());

  // The loaded flag falls on the close, not on the reward, and the replacement ad is created and
  // loaded within the same call, with no time advanced.
  RewardedClosed();
  EXPECT_FALSE(Get(*c, "admobRewardedLoaded").get<bool>());
  EXPECT_EQ(journal.Take(), (Lines{std::string("rewarded.create ") + kRewardedId,
                                   std::string("rewarded.load ") + kRewardedId}));
}

// Closing does not touch the callback; it only replaces the ad, which makes two rewarded ads
// created in all.
TEST_F(AdsRewarded, AnAdClosedBeforeTheRewardPaysNothingAndIsReloaded) {
  auto* c = StartedWithAdmob(40);
  c->ShowRewardedVideoForAReward(Note("reward"));
  RewardedClosed();
  EXPECT_EQ(journal.Count("reward"), 0u);
  EXPECT_EQ(admob->rewardeds.size(), 2u);
  EXPECT_TRUE(Get(*c, "rewardCallback").get<bool>());  // held until a later show replaces it
}

// The button passes an empty callback, which replaces the do-nothing one held since the start. The
// reward event must therefore cope with an empty slot.
TEST_F(AdsRewarded, TheButtonShowsAVideoWithoutRewardCode) {
  auto* c = StartedWithAdmob(40);
  c->OnShowRewardVideoBtnClick();
  EXPECT_EQ(journal.Take(), (Lines{"rewarded.show"}));
  EXPECT_FALSE(Get(*c, "rewardCallback").get<bool>());
  RewardEarned();
  EXPECT_FALSE(Get(*c, "rewardCallback").get<bool>());

  journal.Take();
  c->OnShowInterstitialBtnClick();  // the gate with no callback
  EXPECT_EQ(journal.Take(), (Lines{"interstitial.show"}));
  EXPECT_FALSE(c->HasExecutedInterstitialCallBack());
}

// The second network's finish, with a gate callback and a reward callback
// both held.
TEST_F(AdsRewarded, TheFinishNotificationRunsCallbacksAndReloadsByPlacementAndResult) {
  struct Case {
    const char* placement;
    ShowResult result;
    Lines expected;
  };
  // The last two rows are placements the handler does not know. "Video" differs from "video" only
  // in case, so the match is case sensitive.
  const Case cases[] = {
      {"rewardedVideo", ShowResult::Failed, {"second.load rewardedVideo"}},
      {"rewardedVideo", ShowResult::Skipped, {"second.load rewardedVideo"}},
      {"rewardedVideo", ShowResult::Finished, {"reward", "gate"}},
      {"video", ShowResult::Failed, {"gate", "second.load video"}},
      {"video", ShowResult::Skipped, {"gate", "second.load video"}},
      {"video", ShowResult::Finished, {"gate"}},
      {"banner", ShowResult::Finished, {}},
      {"Video", ShowResult::Finished, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.placement) + " " + sdk::ShowResultName(k.result));
    AdsWorld w;
    auto* c = w.Create();
    w.engine.Step(0.1);
    w.AdvanceTo(40);
    // Starts the second network alone, so both shows below have to go to it and both callbacks are
    // held when the finish arrives.
    c->InitPlexoAds();
    w.second->defaultReady = true;
    w.second->ready["rewardedVideo"] = true;
    w.random->draw = 0;
    c->ShowInterstitialsAdsNEW(w.Note("gate"));
    c->ShowRewardedVideoForAReward(w.Note("reward"));
    // Confirms that both ads were really shown and empties the journal before the notification. If
    // a show had failed, the rows would be testing callbacks that were never stored.
    ASSERT_EQ(w.journal.Take(),
              (Lines{"second.listen", "second.init 5550123", "second.show", "second.show rewardedVideo"}));

    w.second->listener->OnPlexoAdsDidFinish(k.placement, k.result);
    EXPECT_EQ(w.journal.Take(), k.expected);
    // The executed flag must agree with the journal, so its expected value is read from the row:
    // true when "gate" is among the lines, false for a failed "rewardedVideo".
    bool gateRan = std::find(k.expected.begin(), k.expected.end(), "gate") != k.expected.end();
    EXPECT_EQ(c->HasExecutedInterstitialCallBack(), gateRan);
  }
}

}  // namespace
}  // namespace morva::ads_test
