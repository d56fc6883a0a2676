// Keeping one AdMob interstitial and one rewarded ad loaded: the request
// throttle with its single delayed re-request (real time) and the retry
// while offline (game time). Both kinds follow the same rules, so every
// test runs for each.
#include "tests/ads/ads_test_support.h"

namespace morva::ads_test {
namespace {

struct Flow {
  const char* name;
  void (PlexoAdmbAdsController::*request)();
  const char* requestName;
  const char* pendingField;
  const char* loadedField;
  void (AdsWorld::*loaded)();
  void (AdsWorld::*failed)();
  void (AdsWorld::*closed)();
  size_t (*created)(const AdsWorld&);
};

const Flow kFlows[] = {
    {"interstitial", &PlexoAdmbAdsController::RequestInterstitial, "RequestInterstitial",
     "interstitialLoadPending", "admobInterstitialLoaded", &AdsWorld::InterstitialLoaded,
     &AdsWorld::InterstitialFailed, &AdsWorld::InterstitialClosed,
     [](const AdsWorld& w) { return w.admob->interstitials.size(); }},
    {"rewarded", &PlexoAdmbAdsController::RequestRewardedVideo, "RequestRewardedVideo", "rewardedLoadPending",
     "admobRewardedLoaded", &AdsWorld::RewardedLoaded, &AdsWorld::RewardedFailed, &AdsWorld::RewardedClosed,
     [](const AdsWorld& w) { return w.admob->rewardeds.size(); }},
};

// A world whose controller started AdMob at real time `at`.
PlexoAdmbAdsController* StartAt(AdsWorld& w, double at) {
  auto* c = w.Create();
  w.engine.Step(0.1);
  w.AdvanceTo(at);
  c->NewGlobalInitAds(true);
  return c;
}

class AdsRequests : public AdsFixture {};

TEST_F(AdsRequests, TheFirstRequestAfterStartUpIsMadeAtOnceAndALoadedAdIsKept) {
  for (const Flow& f : kFlows) {
    SCOPED_TRACE(f.name);
    AdsWorld w;
    auto* c = StartAt(w, 0.1);
    EXPECT_EQ(f.created(w), 1u);
    (w.*f.loaded)();
    EXPECT_TRUE(w.Get(*c, f.loadedField).get<bool>());

    w.AdvanceTo(60);
    (c->*f.request)();
    EXPECT_EQ(f.created(w), 1u);
    EXPECT_EQ(w.journal.Count("interstitial.destroy"), 0u);
    EXPECT_FALSE(w.Get(*c, f.pendingField).get<bool>());
  }
}

TEST_F(AdsRequests, ACloseSoonAfterTheRequestLeadsToOneDelayedRequest) {
  for (const Flow& f : kFlows) {
    SCOPED_TRACE(f.name);
    AdsWorld w;
    auto* c = StartAt(w, 10);  // requested at 10 s
    (w.*f.loaded)();
    w.AdvanceTo(20);
    (w.*f.closed)();  // 10 s after the request
    EXPECT_EQ(f.created(w), 1u);
    EXPECT_TRUE(w.Get(*c, f.pendingField).get<bool>());

    w.AdvanceTo(43.4);
    EXPECT_EQ(f.created(w), 1u);
    w.AdvanceTo(43.6);  // the close + 22.5 s + 1 s of real time
    EXPECT_EQ(f.created(w), 2u);
    EXPECT_FALSE(w.Get(*c, f.pendingField).get<bool>());
  }
}

TEST_F(AdsRequests, TheDelayedRequestWaitsInRealTimeWhileTheGameIsFrozen) {
  for (const Flow& f : kFlows) {
    SCOPED_TRACE(f.name);
    AdsWorld w;
    auto* c = StartAt(w, 10);
    (w.*f.failed)();
    w.AdvanceTo(20);
    (c->*f.request)();
    w.engine.time().SetTimeScale(0);
    w.AdvanceTo(43.6);
    EXPECT_EQ(f.created(w), 2u);
  }
}

TEST_F(AdsRequests, RequestsWithinTheDelayStartOneDelayedLoadOnly) {
  for (const Flow& f : kFlows) {
    SCOPED_TRACE(f.name);
    AdsWorld w;
    auto* c = StartAt(w, 10);
    (w.*f.failed)();
    w.AdvanceTo(15);
    for (int i = 0; i < 3; ++i) (c->*f.request)();
    EXPECT_EQ(f.created(w), 1u);

    w.AdvanceTo(15 + 23.6);
    EXPECT_EQ(f.created(w), 2u);
    w.AdvanceTo(200);
    EXPECT_EQ(f.created(w), 2u);
  }
}

// A direct request made while the delayed one waits: when the wait ends the
// delay has not passed again, the routine it starts ends at once because the
// flag is still set, and the flag is then cleared. No further load follows.
TEST_F(AdsRequests, ADirectRequestWhileTheDelayedOneWaitsEndsTheChain) {
  for (const Flow& f : kFlows) {
    SCOPED_TRACE(f.name);
    AdsWorld w;
    auto* c = StartAt(w, 10);
    (w.*f.failed)();
    w.AdvanceTo(20);
    (c->*f.request)();  // waits until 43.5 s
    w.AdvanceTo(33);
    (c->*f.request)();  // 23 s after the first request: made at once
    EXPECT_EQ(f.created(w), 2u);
    EXPECT_TRUE(w.Get(*c, f.pendingField).get<bool>());

    w.AdvanceTo(43.6);
    EXPECT_FALSE(w.Get(*c, f.pendingField).get<bool>());
    w.AdvanceTo(200);
    EXPECT_EQ(f.created(w), 2u);
  }
}

TEST_F(AdsRequests, OfflineTheRequestIsRetriedEveryTenSecondsOfGameTime) {
  for (const Flow& f : kFlows) {
    SCOPED_TRACE(f.name);
    AdsWorld w;
    w.device->SetReachable(false);
    auto* c = StartAt(w, 0.1);
    EXPECT_EQ(f.created(w), 0u);
    EXPECT_TRUE(c->IsInvoking(f.requestName));

    // Frozen: the retry does not come however much real time passes.
    w.engine.time().SetTimeScale(0);
    w.Advance(60);
    EXPECT_EQ(f.created(w), 0u);
    w.engine.time().SetTimeScale(1);

    // Still offline at the first retry: it schedules the next one.
    w.Advance(10.2);
    EXPECT_EQ(f.created(w), 0u);
    EXPECT_TRUE(c->IsInvoking(f.requestName));

    w.device->SetReachable(true);
    w.Advance(9.6);
    EXPECT_EQ(f.created(w), 0u);
    w.Advance(0.4);
    EXPECT_EQ(f.created(w), 1u);
    EXPECT_FALSE(c->IsInvoking(f.requestName));
  }
}

TEST_F(AdsRequests, NothingIsRequestedBeforeAdmobStartsOrWhenItIsNotAllowed) {
  for (const Flow& f : kFlows) {
    SCOPED_TRACE(f.name);
    AdsWorld w;
    auto* c = w.Create();
    w.engine.Step(0.1);
    (c->*f.request)();
    c->NewGlobalInitAds(false);
    (c->*f.request)();
    c->EmergencyInitAds();
    (c->*f.request)();
    EXPECT_EQ(f.created(w), 0u);
    EXPECT_EQ(w.journal.Count("admob.init ca-app-pub-1111111111111111~1000000001"), 0u);
  }
}

}  // namespace
}  // namespace morva::ads_test
