// The ad controller's singleton rule and its gate: when the callback runs at
// once, when an interstitial is attempted and from which network, and how the
// held callback runs when an interstitial closes.
#include "tests/ads/ads_test_support.h"

namespace morva::ads_test {
namespace {

using Lines = std::vector<std::string>;
using sdk::ShowResult;

// Both suites use the fixture unchanged; the two names only group the singleton and gate cases in
// the results.
class AdsSingleton : public AdsFixture {};
class AdsGate : public AdsFixture {};

TEST_F(AdsSingleton, TheFirstIsKeptAcrossScenesAndADuplicateGoesAtTheEndOfTheFrame) {
  // Set before the first controller is created, because test mode acts during creation: it starts
  // the second network and forces the cool-down to 1, which makes an extra creation step visible.
  deployment["testSwitches"] = {{"activatePlexoTestMode", true}};
  auto* first = Create("Ads");
  auto* duplicate = Create("Ads (2)");
  // A tracking handle, since the raw pointer could not tell after the step whether the object is
  // gone.
  Ref<PlexoAdmbAdsController> duplicateRef(duplicate);

  EXPECT_EQ(PlexoAdmbAdsController::instance(engine), first);
  EXPECT_EQ(first->gameObject().sceneId(), Engine::kKeepAliveScene);
  EXPECT_TRUE(duplicate->gameObject().destroyPending());
  // The duplicate took no further creation step: no second start-up of the
  // second network, and its own cool-down was not forced to 1.
  EXPECT_EQ(journal.lines, (Lines{"second.listen", "second.init 5550123 test"}));
  EXPECT_EQ(Get(*first, "_interstitialCooldown"), 1.0);
  // The duplicate can still be read here because it is only marked for destruction; 15 is its
  // untouched cool-down.
  EXPECT_EQ(Get(*duplicate, "_interstitialCooldown"), 15.0);

  engine.Step(0.1);
  EXPECT_FALSE(duplicateRef);
  EXPECT_EQ(PlexoAdmbAdsController::instance(engine), first);
}

TEST_F(AdsSingleton, ANewControllerTakesOverOnceTheKeptOneIsGone) {
  auto* first = Create();
  engine.Destroy(&first->gameObject());
  // The step completes the destruction, so the slot reads null before the next controller is
  // created and that one is not taken for a duplicate.
  engine.Step(0.1);
  EXPECT_EQ(PlexoAdmbAdsController::instance(engine), nullptr);

  auto* next = Create();
  EXPECT_EQ(PlexoAdmbAdsController::instance(engine), next);
  EXPECT_FALSE(next->gameObject().destroyPending());
}

TEST_F(AdsGate, WithAdsOffTheCallbackRunsInsideTheCall) {
  auto* c = Create();  // no frame yet: the start hook has not turned ads on
  second->defaultReady = true;
  int ran = 0;
  c->ShowInterstitialsAdsNEW([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(c->HasExecutedInterstitialCallBack());
  // The slot is empty after the run, so a later close cannot run the same callback a second time.
  EXPECT_FALSE(c->InterstitialCloseCallback());

  engine.Step(0.1);
  EXPECT_TRUE(c->TheAdsState());
  // At 40 s the cool-down is over and the second network is ready, so the ads flag alone explains
  // why nothing is shown below.
  c->SetTheAdsState(false);
  AdvanceTo(40);
  c->ShowInterstitialsAdsNEW([&] { ++ran; });
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(journal.Count("second.show"), 0u);
  // Still the starting value: a call with ads off does not start the cool-down.
  EXPECT_EQ(shared().lastInterstitialTime, 0.0f);
}

// The flag says that a callback ran, not that the gate call was dealt with, so it has to stay
// false both with ads off and after an ad was shown and ended.
TEST_F(AdsGate, ANoneCallbackLeavesTheFlagFalseWhateverHappens) {
  auto* c = Create();
  c->ShowInterstitialsAdsNEW(nullptr);  // ads off
  EXPECT_FALSE(c->HasExecutedInterstitialCallBack());

  AdsWorld w;
  auto* shown = w.StartedWithAdmob();
  shown->ShowInterstitialsAdsNEW(nullptr);
  ASSERT_EQ(w.journal.lines, (Lines{"interstitial.show"}));
  w.InterstitialClosed();
  // The close and the finish are the two events that run a held callback; both arrive here with
  // nothing held.
  w.second->listener->OnPlexoAdsDidFinish("video", ShowResult::Finished);
  EXPECT_FALSE(shown->HasExecutedInterstitialCallBack());
}

TEST_F(AdsGate, NothingReadyRunsTheCallbackThenAsksBothNetworksToLoad) {
  auto* c = Create();
  engine.Step(0.1);
  c->NewGlobalInitAds(true);
  InterstitialFailed();
  AdvanceTo(40);
  journal.Take();
  // Read after AdMob's start-up, which sets this time itself; the value is compared again at the
  // end.
  const float coolDownFrom = shared().lastInterstitialTime;

  c->ShowInterstitialsAdsNEW(Note("callback"));
  // The callback's line comes first: the game goes on before either network is asked for a new ad.
  EXPECT_EQ(journal.lines, (Lines{"callback", "second.load video", "interstitial.destroy",
                                  std::string("interstitial.create ") + kInterstitialId,
                                  std::string("interstitial.load ") + kInterstitialId}));
  EXPECT_TRUE(c->HasExecutedInterstitialCallBack());
  // Nothing was shown, so the cool-down is not restarted and the next call may try for an ad
  // again.
  EXPECT_EQ(shared().lastInterstitialTime, coolDownFrom);
}

TEST_F(AdsGate, AnAdIsConsideredOnlyOnceTheCoolDownIsStrictlyExceeded) {
  struct Case {
    double at;
    bool shows;
  };
  {
    SCOPED_TRACE("from the start of the run");
    AdsWorld w;
    auto* c = w.Create();
    w.engine.Step(0.1);
    w.second->defaultReady = true;
    // The limit is 15 s counted from 0. At 15 the elapsed time only equals it and the callback
    // runs at once; at 15.5 the ad is shown and the callback is held, so `ran` stays 0. The
    // refused calls do not move the clock, or 15.5 would be refused too.
    for (auto [at, shows] : {Case{10, false}, {15, false}, {15.5, true}}) {
      w.AdvanceTo(at);
      int ran = 0;
      c->ShowInterstitialsAdsNEW([&] { ++ran; });
      EXPECT_EQ(ran, shows ? 0 : 1) << "at " << at;
      EXPECT_EQ(w.journal.Count("second.show"), shows ? 1u : 0u) << "at " << at;
    }
  }
  {
    SCOPED_TRACE("from AdMob's start-up at 40 s");
    AdsWorld w;
    auto* c = w.Create();
    w.engine.Step(0.1);
    w.AdvanceTo(40);
    c->NewGlobalInitAds(true);
    w.InterstitialLoaded();
    // The start-up at 40 s restarted the clock, so the limit falls at 55 although far more than 15
    // s of the run have passed.
    for (auto [at, shows] : {Case{50, false}, {55, false}, {55.5, true}}) {
      w.AdvanceTo(at);
      int ran = 0;
      c->ShowInterstitialsAdsNEW([&] { ++ran; });
      EXPECT_EQ(ran, shows ? 0 : 1) << "at " << at;
      EXPECT_EQ(w.journal.Count("interstitial.show"), shows ? 1u : 0u) << "at " << at;
    }
  }
}

// Which network the gate turns to once the cool-down has passed. In every
// case the callback stays held for the close or finish that follows.
TEST_F(AdsGate, TheDrawPicksTheNetworkAndTheCallbackStaysHeld) {
  enum class Admob { NotLoaded, LoadedAndDue };
  struct Case {
    const char* name;
    Admob admob;
    bool secondReady;
    int draw;
    bool admobOnly;
    Lines expected;
  };
  // An AdMob request discards the old ad object and builds another, which is why destroy, create
  // and load appear together in the rows that expect a request.
  const std::string recreate = std::string("interstitial.create ") + kInterstitialId;
  const std::string reload = std::string("interstitial.load ") + kInterstitialId;
  const Case cases[] = {
      {"second only, draw 1: AdMob is requested, the second network shown",
       Admob::NotLoaded,
       true,
       1,
       false,
       {"interstitial.destroy", recreate, reload, "second.show"}},
      {"second only, draw 0: shown directly", Admob::NotLoaded, true, 0, false, {"second.show"}},
      {"AdMob only, draw 1", Admob::LoadedAndDue, false, 1, false, {"interstitial.show"}},
      {"AdMob only, draw 0: video reloaded, AdMob shown",
       Admob::LoadedAndDue,
       false,
       0,
       false,
       {"second.load video", "interstitial.show"}},
      {"both, draw 0: the second network first", Admob::LoadedAndDue, true, 0, false, {"second.show"}},
      {"both, draw 1: AdMob first", Admob::LoadedAndDue, true, 1, false, {"interstitial.show"}},
      {"both, draw 0 with testingAdmobOnly: AdMob first",
       Admob::LoadedAndDue,
       true,
       0,
       true,
       {"interstitial.show"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A new world for each case, because a shown ad and its cool-down would carry over into the
    // next row.
    AdsWorld w;
    auto* c = w.Create();
    w.engine.Step(0.1);
    c->NewGlobalInitAds(true);
    if (k.admob == Admob::LoadedAndDue)
      w.InterstitialLoaded();
    else
      w.InterstitialFailed();
    w.AdvanceTo(40);
    // Drops the start-up lines, so that `expected` lists only what the gate call itself did.
    w.journal.Take();
    w.second->defaultReady = k.secondReady;
    // Draw 0 tries the second network first and draw 1 tries AdMob first; `testingAdmobOnly`
    // overrides a 0.
    w.random->draw = k.draw;
    c->testingAdmobOnly = k.admobOnly;

    c->ShowInterstitialsAdsNEW(w.Note("callback"));
    EXPECT_EQ(w.journal.lines, k.expected);
    EXPECT_FALSE(c->HasExecutedInterstitialCallBack());
    EXPECT_TRUE(c->InterstitialCloseCallback());
    // The clock restarts with the show itself, without waiting for the close.
    EXPECT_EQ(w.shared().lastInterstitialTime, w.now());
  }
}

TEST_F(AdsGate, AnAdmobAdShownRecentlyLeavesTheCallbackHeldUntilTheNextCallReplacesIt) {
  auto* c = StartedWithAdmob(40);
  c->ShowInterstitialsAdsNEW(Note("first"));
  ASSERT_EQ(journal.Take(), (Lines{"interstitial.show"}));

  // 20 s later the gate's cool-down is over but AdMob's is not, and nothing
  // else is ready: the second network is asked to show all the same.
  AdvanceTo(60);
  c->ShowInterstitialsAdsNEW(Note("second"));
  // Being asked counts as a show even though the second network was not ready: the clock restarts
  // at 60, which is why the call at 65 is refused. "second" has also replaced "first" in the
  // single slot without running it.
  EXPECT_EQ(journal.Take(), (Lines{"second.show"}));
  EXPECT_TRUE(c->InterstitialCloseCallback());

  AdvanceTo(65);
  c->ShowInterstitialsAdsNEW(Note("third"));  // within the 15 s just started
  EXPECT_EQ(journal.Take(), (Lines{"third"}));
  InterstitialClosed();
  // The third call emptied the slot when it ran its own callback, so this close finds nothing. The
  // exact lines taken above already rule out an earlier run of either callback.
  EXPECT_EQ(journal.Count("first") + journal.Count("second"), 0u);
}

TEST_F(AdsGate, AnAdmobCloseRunsTheCallbackOnceBeforeTheNextRequestAndRestartsTheCoolDown) {
  auto* c = StartedWithAdmob(40);
  c->ShowInterstitialsAdsNEW(Note("callback"));
  // Moves the close away from the show at 40, so the checks below can tell which of the two the
  // cool-down is counted from.
  AdvanceTo(50);
  journal.Take();

  InterstitialClosed();
  EXPECT_EQ(journal.Take(),
            (Lines{"callback", "interstitial.destroy", std::string("interstitial.create ") + kInterstitialId,
                   std::string("interstitial.load ") + kInterstitialId}));
  EXPECT_TRUE(c->HasExecutedInterstitialCallBack());
  EXPECT_FALSE(Get(*c, "admobInterstitialLoaded").get<bool>());
  EXPECT_EQ(shared().lastInterstitialTime, now());

  // Later notifications find the slot empty.
  second->listener->OnPlexoAdsDidFinish("video", ShowResult::Finished);
  EXPECT_TRUE(journal.lines.empty());

  // The cool-down counts from the close.
  InterstitialLoaded();
  // 65 - 50 is exactly 15, so the cool-down is not over yet. Counted from the show at 40 it would
  // be, and the call below would not run its callback at once.
  AdvanceTo(65);
  c->ShowInterstitialsAdsNEW(Note("at once"));
  EXPECT_EQ(journal.Take(), (Lines{"at once"}));
  AdvanceTo(65.5);  // AdMob's own 45 s have not passed: the second network is asked
  c->ShowInterstitialsAdsNEW(Note("after"));
  EXPECT_EQ(journal.Take(), (Lines{"second.show"}));
  EXPECT_FALSE(c->HasExecutedInterstitialCallBack());
}

// The close handler replaces the very interstitial whose event is being
// raised. An SDK that keeps no reference of its own while it raises must
// not see that object freed under it (the sanitizer build checks this).
TEST_F(AdsGate, AnAdReplacedFromItsOwnEventLivesUntilTheEventHasEnded) {
  auto* c = StartedWithAdmob(40);
  c->ShowInterstitialsAdsNEW(Note("callback"));
  c->ShowRewardedVideoForAReward(Note("reward"));
  // Weak handles watch the lifetimes without extending them, and the raw pointers are what raises
  // the events once the fake's lists are cleared.
  std::weak_ptr<FakeInterstitial> interstitial = admob->interstitials.back();
  std::weak_ptr<FakeRewarded> rewarded = admob->rewardeds.back();
  FakeInterstitial* rawInterstitial = admob->interstitials.back().get();
  FakeRewarded* rawRewarded = admob->rewardeds.back().get();
  admob->interstitials.clear();  // now only the controller holds them
  admob->rewardeds.clear();

  rawInterstitial->OnAdClosed.Raise();
  rawRewarded->OnAdClosed.Raise();
  EXPECT_EQ(journal.Count("callback"), 1u);
  EXPECT_EQ(admob->interstitials.size(), 1u);  // the next ones
  EXPECT_EQ(admob->rewardeds.size(), 1u);
  // The controller already holds the replacement, yet the old ad is still alive: its release waits
  // for the engine step.
  EXPECT_FALSE(interstitial.expired());

  // The step lets go of the replaced ads, which shows that they were held for a while and not
  // leaked.
  engine.Step(0.1);
  EXPECT_TRUE(interstitial.expired());
  EXPECT_TRUE(rewarded.expired());
}

// A callback that itself goes through the gate: the inner call's callback is
// held on its own and runs at the next finish.
TEST_F(AdsGate, AGateCallFromInsideACallbackKeepsItsOwnCallback) {
  auto* c = Create();
  engine.Step(0.1);
  // Registers the listener through which the finishes below are raised.
  c->InitPlexoAds();
  second->defaultReady = true;
  random->draw = 0;
  AdvanceTo(40);
  c->ShowInterstitialsAdsNEW([&] {
    journal.Add("outer");
    c->ShowInterstitialsAdsNEW(Note("inner"));
  });
  // 20 s after the first show the cool-down is over, so the inner call reaches the network and
  // does not run its callback at once.
  AdvanceTo(60);
  journal.Take();

  second->listener->OnPlexoAdsDidFinish("video", ShowResult::Finished);
  EXPECT_EQ(journal.Take(), (Lines{"outer", "second.show"}));
  // This holds only if the finish handler empties the slot and sets the flag before it runs the
  // callback. Doing either afterwards would wipe out the callback and the false flag that the
  // inner call has just left.
  EXPECT_FALSE(c->HasExecutedInterstitialCallBack());
  EXPECT_TRUE(c->InterstitialCloseCallback());

  second->listener->OnPlexoAdsDidFinish("video", ShowResult::Finished);
  EXPECT_EQ(journal.Take(), (Lines{"inner"}));
  EXPECT_TRUE(c->HasExecutedInterstitialCallBack());
}

TEST_F(AdsGate, WithoutAdmobAllowedItsBranchesShowNothingFromAdmob) {
  auto* c = Create();
  engine.Step(0.1);
  c->NewGlobalInitAds(true);
  InterstitialFailed();
  c->NewGlobalInitAds(false);  // AdMob started once, no longer allowed
  AdvanceTo(40);
  journal.Take();

  c->ShowInterstitialsAdsNEW(Note("callback"));
  // With AdMob allowed, the same situation also produces destroy, create and load lines; here the
  // second network's load is the only request.
  EXPECT_EQ(journal.Take(), (Lines{"callback", "second.load video"}));
  // Called directly, the request is dropped as well, so the permission is not just a matter of the
  // gate's branches.
  c->RequestInterstitial();
  EXPECT_TRUE(journal.lines.empty());
}

TEST_F(AdsGate, ASecondNetworkUsedUpByItsShowFallsBackToAdmobWhichRequestsWhenNothingIsLoaded) {
  auto* c = Create();
  engine.Step(0.1);
  c->NewGlobalInitAds(true);
  InterstitialFailed();
  AdvanceTo(40);
  journal.Take();
  second->defaultReady = true;
  // The network is ready when the gate picks it and no longer ready once it has shown, which
  // drives the gate on into the AdMob branch after the show.
  second->consumeDefaultOnShow = true;
  random->draw = 0;

  c->ShowInterstitialsAdsNEW(Note("callback"));
  EXPECT_EQ(journal.lines, (Lines{"second.show", "second.load video", "interstitial.destroy",
                                  std::string("interstitial.create ") + kInterstitialId,
                                  std::string("interstitial.load ") + kInterstitialId}));
  // A negative time cannot come from this run: AdMob was only asked to load, so its own cool-down
  // did not start.
  EXPECT_EQ(Get(*c, "lastAdmobInterstitialTime"), -15.0);
}

TEST_F(AdsGate, ReadinessQueriesAskTheSecondNetworkOnlyWhenAdmobHasNothing) {
  struct Case {
    bool admobLoaded, secondReady, ready;
  };
  for (auto [admobLoaded, secondReady, ready] :
       {Case{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}}) {
    SCOPED_TRACE(::testing::Message() << "admob " << admobLoaded << ", second " << secondReady);
    AdsWorld w;
    auto* c = w.Create();
    // Writing the flags by name gives the loaded state without any AdMob start-up or load event.
    w.Set(*c, "admobInterstitialLoaded", admobLoaded);
    w.Set(*c, "admobRewardedLoaded", admobLoaded);
    w.second->ready["video"] = secondReady;
    w.second->ready["rewardedVideo"] = secondReady;
    EXPECT_EQ(c->isInterstitialAdReady(), ready);
    EXPECT_EQ(c->isRewardedVideoReady(), ready);
    // The results alone could not tell whether the second network was asked in the row where both
    // are ready. The counter can: 0 questions when AdMob has an ad, exactly 1 when it has none.
    EXPECT_EQ(w.second->readyQuestions["video"], admobLoaded ? 0 : 1);
    EXPECT_EQ(w.second->readyQuestions["rewardedVideo"], admobLoaded ? 0 : 1);
  }
}

}  // namespace
}  // namespace morva::ads_test
