/*
 * Backs the ad tests with fakes whose calls land in one shared journal, and with a world that
 * wires those fakes into an engine. The world parses the deployment JSON into a settings object,
 * provides it with the fakes and preferences, and only then lets tests create controllers. Tests
 * drive frames by hand, raise events on the newest fake ad and read the journal to check what was
 * asked and in which order.
 */
#include "tests/ads/ads_test_support.h"

#include <algorithm>

#include "imports/imports.h"
#include "platform/reflect/builder.h"

namespace morva::ads_test {

size_t Journal::Count(const std::string& line) const {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

int Journal::IndexOf(const std::string& line) const {
  auto it = std::find(lines.begin(), lines.end(), line);
  return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
}

std::shared_ptr<sdk::InterstitialAd> FakeAdmob::CreateInterstitial(const std::string& unitId) {
  journal_.Add("interstitial.create " + unitId);
  // The list and the caller share one fake, so an event raised on the last entry reaches the
  // handlers subscribed to the returned ad.
  interstitials.push_back(std::make_shared<FakeInterstitial>(unitId, journal_));
  return interstitials.back();
}

std::shared_ptr<sdk::RewardedAd> FakeAdmob::CreateRewarded(const std::string& unitId) {
  journal_.Add("rewarded.create " + unitId);
  rewardeds.push_back(std::make_shared<FakeRewarded>(unitId, journal_));
  return rewardeds.back();
}

std::shared_ptr<sdk::BannerView> FakeAdmob::CreateBanner(const std::string& unitId, sdk::AdSize size,
                                                         sdk::AdPosition position) {
  journal_.Add("banner.create " + unitId);
  banners.push_back(std::make_shared<FakeBanner>(unitId, journal_));
  // Pushed together with the banner, so index i here describes banners[i].
  bannerShapes.emplace_back(size, position);
  return banners.back();
}

void FakeSecondNetwork::SetBannerPosition(sdk::BannerPosition position) {
  journal_.Add(position == sdk::BannerPosition::TopCenter ? "second.bannerPosition topCenter"
                                                          : "second.bannerPosition other");
}

Json TestDeployment() {
  return Json{
      {"admobAppId", "ca-app-pub-1111111111111111~1000000001"},
      {"admobBannerId", "ca-app-pub-1111111111111111/2000000002"},
      {"admobInterstitialId", "ca-app-pub-1111111111111111/3000000003"},
      {"admobRewardedId", "ca-app-pub-1111111111111111/4000000004"},
      {"adsGameId", "5550123"},
      {"adsBannerPlacement", "bannerPlacement"},
      {"moreAppsUrl", "https://example.com/more"},
  };
}

AdsWorld::AdsWorld() {
  // The sink goes in before the settings are read, so problems found in that first read are
  // captured too.
  engine.log().AddSink(log);
  prefs = PrefStore::Open(dir / "prefs.sqlite3", engine.log());
  ReadDeployment();
  Imports::Parts parts;
  parts.admob = admob;
  parts.second = second;
  parts.device = device;
  parts.prefs = prefs;
  parts.deployment = settings;
  ProvideImports(engine, std::move(parts));
  auto fixed = std::make_unique<FixedRandom>();
  // The raw pointer is taken before the move, because the engine owns the object afterwards; tests
  // change the draw through it.
  random = fixed.get();
  engine.SetRandom(std::move(fixed));
}

void AdsWorld::ReadDeployment() {
  // The result is assigned into the existing settings object, not a new one, because the
  // constructor has already handed out that pointer.
  std::vector<std::string> problems;
  *settings = DeploymentSettings::FromJson(deployment, problems);
  for (const std::string& p : problems) engine.log().Write("Settings: " + p);
}

PlexoAdmbAdsController* AdsWorld::Create(const std::string& name) {
  // Reading again here lets a test edit the deployment JSON after the world is built and before
  // the controller exists.
  ReadDeployment();
  return engine.CreateObject(name)->AddComponent<PlexoAdmbAdsController>();
}

// For example, 0.25 s at a dt of 0.1 runs steps of 0.1, 0.1 and 0.05. A remainder of 1e-9 or less
// counts as rounding residue and gets no frame.
void AdsWorld::Advance(double seconds, double dt) {
  // Whole frames of `dt`, the last one shortened so the total is exact.
  while (seconds > 1e-9) {
    double step = std::min(dt, seconds);
    engine.Step(step);
    seconds -= step;
  }
}

void AdsWorld::AdvanceTo(double t) {
  double left = t - engine.clock().Now();
  // A time already reached runs no frame, since the clock can't go back.
  if (left > 0) Advance(left);
}

Json AdsWorld::Get(const PlexoAdmbAdsController& c, const std::string& field) const {
  const FieldInfo* f = c.Type().FindField(field);
  if (!f) {
    ADD_FAILURE() << "no field " << field;
    return nullptr;
  }
  return f->get(c);
}

void AdsWorld::Set(PlexoAdmbAdsController& c, const std::string& field, const Json& value) {
  const FieldInfo* f = c.Type().FindField(field);
  if (!f) {
    ADD_FAILURE() << "no field " << field;
    return;
  }
  std::vector<std::string> problems;
  FieldContext ctx;
  ctx.engine = &engine;
  ctx.problems = &problems;
  f->set(c, value, ctx);
  EXPECT_TRUE(problems.empty()) << field << ": " << (problems.empty() ? "" : problems.front());
}

PlexoAdmbAdsController* AdsWorld::StartedWithAdmob(double t) {
  auto* c = Create();
  engine.Step(0.1);  // start hook: ads on
  c->NewGlobalInitAds(true);
  // The load events go to the last ad in each list, so the init call above must have created both
  // ads first.
  InterstitialLoaded();
  RewardedLoaded();
  AdvanceTo(t);
  // Empties the journal, so the test sees only what happens after the setup.
  journal.Take();
  return c;
}

GameObject* AdsWorld::AttachBar(PlexoAdmbAdsController& c) {
  GameObject* bar = engine.CreateObject("BannerBG");
  bar->AddComponent<RectTransform>();
  bar->SetActive(false);
  c.bannerBackgroundGo = bar;
  return bar;
}

}  // namespace morva::ads_test
