/*
 * Simulates the AdMob SDK: ad objects handed to the game forward their calls to one simulator,
 * which moves each object's state through loading, showing and closing. Results are not raised
 * inside the call; they are queued on the event pump and raised when it runs them. Because queued
 * callbacks cannot be withdrawn, each load, show and end takes a number, and a callback whose
 * number is out of date does nothing. The simulator keeps only weak references to ads, so the
 * game's shared pointers decide how long they live. It must itself be owned by a shared_ptr, since
 * it hands out weak references to itself.
 */
#include "platform/sdk/sim/admob_sim.h"

#include <algorithm>
#include <cctype>

#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/sdk/event_journal.h"

namespace morva::sdk::sim {

using Json = nlohmann::json;

namespace {

// The empty string is refused, which is what rejects ids with a missing part. Taking unsigned char
// matters: isdigit is undefined for negative char values.
bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

const char* PositionName(AdPosition p) {
  switch (p) {
    case AdPosition::Top:
      return "top";
    case AdPosition::Bottom:
      return "bottom";
    case AdPosition::TopLeft:
      return "topLeft";
    case AdPosition::TopRight:
      return "topRight";
    case AdPosition::BottomLeft:
      return "bottomLeft";
    case AdPosition::BottomRight:
      return "bottomRight";
    case AdPosition::Center:
      return "center";
  }
  return "top";
}

// The three ad objects: each forwards its calls to the simulator, which
// keeps the object's state in its SimAdHandle part. A call after the
// simulator is gone does nothing.
template <class Ad>
class SimAd : public Ad, public SimAdHandle {
 public:
  SimAd(std::string unitId, std::weak_ptr<AdmobSim> sim) : Ad(std::move(unitId)), sim_(std::move(sim)) {}
  AdmobAd& ad() override { return *this; }
  void LoadAd(const AdRequest&) override { Forward(&AdmobSim::Load); }
  void Show() override { Forward(&AdmobSim::Show); }

 protected:
  // The locked pointer keeps the simulator alive until the forwarded call returns.
  void Forward(void (AdmobSim::*call)(SimAdHandle&)) {
    if (auto s = sim_.lock()) ((*s).*call)(*this);
  }
  bool Loaded() const { return !state.destroyed && state.phase == AdPhase::Loaded; }
  // The flag is set here as well as in the simulator, because Forward does nothing once the
  // simulator is gone and Loaded() must still turn false.
  void Destroyed() {
    Forward(&AdmobSim::Destroy);
    state.destroyed = true;
  }

 private:
  std::weak_ptr<AdmobSim> sim_;
};

class SimInterstitial final : public SimAd<InterstitialAd> {
 public:
  using SimAd::SimAd;
  bool IsLoaded() const override { return Loaded(); }
  void Destroy() override { Destroyed(); }
};

class SimRewarded final : public SimAd<RewardedAd> {
 public:
  using SimAd::SimAd;
  bool IsLoaded() const override { return Loaded(); }
};

class SimBanner final : public SimAd<BannerView> {
 public:
  using SimAd::SimAd;
  void Hide() override { Forward(&AdmobSim::Hide); }
  void Destroy() override { Destroyed(); }
};

// Show may come before the load has finished: the banner appears once its phase reaches Loaded.
// Loading it again hides it until the new load succeeds.
bool Visible(const SimAdHandle& a) {
  return a.state.format == AdFormat::Banner && !a.state.destroyed && a.state.shown &&
         a.state.phase == AdPhase::Loaded;
}

}  // namespace

// Splits at the first separator, so a second one lands in the tail and fails the digit test. With
// '~', "ca-app-pub-12~34" leaves "12~34" and passes as "12" and "34"; "ca-app-pub-12~" fails on
// its empty tail, and "ca-app-pub-12/34" has no '~' at all.
bool IsAdmobId(const std::string& id, char separator) {
  static const std::string kPrefix = "ca-app-pub-";
  if (id.compare(0, kPrefix.size(), kPrefix) != 0) return false;
  const std::string rest = id.substr(kPrefix.size());
  const size_t sep = rest.find(separator);
  return sep != std::string::npos && AllDigits(rest.substr(0, sep)) && AllDigits(rest.substr(sep + 1));
}

const char* AdFormatName(AdFormat f) {
  switch (f) {
    case AdFormat::Interstitial:
      return "interstitial";
    case AdFormat::Rewarded:
      return "rewarded";
    case AdFormat::Banner:
      return "banner";
  }
  return "interstitial";
}

const char* AdPhaseName(AdPhase p) {
  switch (p) {
    case AdPhase::Idle:
      return "idle";
    case AdPhase::Loading:
      return "loading";
    case AdPhase::Loaded:
      return "loaded";
    case AdPhase::Failed:
      return "failed";
    case AdPhase::Showing:
      return "showing";
    case AdPhase::Closing:
      return "closing";
    case AdPhase::Closed:
      return "closed";
  }
  return "idle";
}

// failNextLoad_ reads the member settings_, not the parameter, which has been moved from by then;
// this relies on settings_ being declared first.
AdmobSim::AdmobSim(Engine& engine, std::shared_ptr<EventPump> pump, EventJournal& journal,
                   AdmobSettings settings, uint64_t seed, bool driverMode)
    : engine_(engine),
      pump_(std::move(pump)),
      journal_(journal),
      settings_(std::move(settings)),
      driverMode_(driverMode),
      rng_(seed),
      failNextLoad_(settings_.failNextLoad) {}

// Every call is journalled, even a repeated one. The first valid id stays in force; after a bad id
// a later call can still succeed.
void AdmobSim::Initialize(const std::string& appId) {
  journal_.Record(engine_.time().realtimeSinceStartup(), "admob", "initialize", {{"appId", appId}});
  if (initialized_) return;
  if (!IsAdmobId(appId, '~')) {
    engine_.log().Write("AdMob simulator: \"" + appId +
                        "\" is not an application id (ca-app-pub-<digits>~<digits>); ads will not load");
    return;
  }
  initialized_ = true;
  appId_ = appId;
}

// Expired entries are pruned here, so ads_ does not grow with ads the game has dropped. self must
// be set before the ad is used, because Later reaches the ad through it; being weak, it does not
// keep the ad alive.
template <class T>
std::shared_ptr<T> AdmobSim::Make(const std::string& unitId, AdFormat format) {
  std::erase_if(ads_, [](const std::weak_ptr<SimAdHandle>& w) { return w.expired(); });
  auto ad = std::make_shared<T>(unitId, weak_from_this());
  ad->state.id = nextId_++;
  ad->state.format = format;
  ad->self = ad;
  ads_.push_back(ad);
  return ad;
}

std::shared_ptr<InterstitialAd> AdmobSim::CreateInterstitial(const std::string& unitId) {
  return Make<SimInterstitial>(unitId, AdFormat::Interstitial);
}

std::shared_ptr<RewardedAd> AdmobSim::CreateRewarded(const std::string& unitId) {
  return Make<SimRewarded>(unitId, AdFormat::Rewarded);
}

std::shared_ptr<BannerView> AdmobSim::CreateBanner(const std::string& unitId, AdSize size,
                                                   AdPosition position) {
  auto banner = Make<SimBanner>(unitId, AdFormat::Banner);
  banner->state.size = size;
  banner->state.position = position;
  return banner;
}

void AdmobSim::Record(const std::string& event, SimAdHandle& ad, Json details) {
  Json d = {{"format", AdFormatName(ad.state.format)}, {"unit", ad.ad().unitId()}};
  for (auto it = details.begin(); it != details.end(); ++it) d[it.key()] = it.value();
  journal_.Record(engine_.time().realtimeSinceStartup(), "admob", event, std::move(d));
}

// Even a delay of 0 goes through the pump. The callback holds weak references, so a pending event
// does not prolong the life of the ad or the simulator. Both are locked while fire runs, which is
// why the callers' lambdas can capture a plain this.
void AdmobSim::Later(double delay, SimAdHandle& ad, std::function<void(SimAdHandle&)> fire) {
  std::weak_ptr<SimAdHandle> weakAd = ad.self;
  std::weak_ptr<AdmobSim> weakSim = weak_from_this();
  pump_->At(pump_->now() + delay + settings_.eventDelaySeconds, [weakAd, weakSim, fire = std::move(fire)] {
    auto sim = weakSim.lock();
    auto ad = weakAd.lock();
    if (!sim || !ad || ad->state.destroyed) return;  // dropped or destroyed: nothing more
    fire(*ad);
  });
}

// Keeps the top 53 of 64 bits and scales them by 2^-53, giving a value from 0 up to but not
// including 1. So a fill of 1 never fails a load by the draw, and a fill of 0 fails each one that
// is drawn.
double AdmobSim::Draw() { return static_cast<double>(rng_() >> 11) * 0x1.0p-53; }

void AdmobSim::Load(SimAdHandle& ad) {
  Record("load", ad);
  SimAdState& s = ad.state;
  if (s.destroyed || s.phase == AdPhase::Showing || s.phase == AdPhase::Closing) return;
  // Loading twice in a row gives numbers 1 and 2; when the first callback runs it finds loadGen at
  // 2 and returns.
  const uint64_t gen = ++s.loadGen;
  s.phase = AdPhase::Loading;
  s.earned = s.rewardPaid = false;

  // The outcome is settled now and only reported later, so going offline during the latency does
  // not change it. The first matching cause wins, and without a Device service the network check
  // is skipped.
  AdError error;
  const Device* device = engine_.Service<Device>();
  if (!initialized_) {
    error = {0, "Internal error: the Mobile Ads SDK is not initialised"};
  } else if (!IsAdmobId(ad.ad().unitId(), '/')) {
    error = {1, "Invalid request: \"" + ad.ad().unitId() + "\" is not an ad unit id"};
  } else if (device && !device->reachable()) {
    error = {2, "Network error"};
  } else if (failNextLoad_) {
    // Used up only by a load that gets this far: one that fails for a bad unit id or for being
    // offline leaves it armed. No random number is drawn for this load.
    failNextLoad_ = false;
    error = {3, "No fill"};
  } else if (Draw() >= settings_.fill) {
    error = {3, "No fill"};
  }
  // Success is judged by the message, not the code, since 0 is also the code of the error for an
  // uninitialised SDK.
  const bool ok = error.message.empty();
  Later(settings_.loadLatency, ad, [this, gen, ok, error](SimAdHandle& a) {
    if (a.state.loadGen != gen || a.state.phase != AdPhase::Loading) return;
    if (ok) {
      a.state.phase = AdPhase::Loaded;
      Record("loaded", a);
      a.ad().OnAdLoaded.Raise();
    } else {
      a.state.phase = AdPhase::Failed;
      Record("failedToLoad", a, {{"code", error.code}, {"message", error.message}});
      a.ad().OnAdFailedToLoad.Raise(error);
    }
  });
}

// A banner only has its shown flag set and keeps its phase, so it never counts as Showing. A
// full-screen ad leaves Loaded at once, so a second Show is journalled with loaded false and does
// nothing more.
void AdmobSim::Show(SimAdHandle& ad) {
  SimAdState& s = ad.state;
  const bool loaded = !s.destroyed && s.phase == AdPhase::Loaded;
  if (s.format == AdFormat::Banner) {
    Record("show", ad, {{"loaded", loaded}});
    if (!s.destroyed) s.shown = true;
    return;
  }
  Record("show", ad, {{"loaded", loaded}});
  if (!loaded) return;  // not loaded, or shown already: nothing comes up
  s.phase = AdPhase::Showing;
  // One counter serves all ads, so the number both identifies this show and ranks it: of two ads
  // up with 4 and 5, Showing() picks 5.
  s.showGen = s.shownAt = nextShow_++;
  const uint64_t g = s.showGen;
  Later(0, ad, [this, g](SimAdHandle& a) {
    if (a.state.showGen != g) return;
    Record("opening", a);
    a.ad().OnAdOpening.Raise();
  });
  // Without a timed end the ad stays up until Close is called.
  if (driverMode_ || !settings_.autoClose) return;
  const bool rewarded = s.format == AdFormat::Rewarded;
  EndShow(ad, settings_.autoCloseSeconds, rewarded && settings_.rewardTiming == RewardTiming::BeforeClose,
          rewarded && settings_.rewardTiming == RewardTiming::AfterClose);
}

// Schedules the end of the current show `after` seconds from now: the
// reward before or after the close if asked, and the close. A later end
// (the driver closing the ad) replaces an earlier one that has not come.
void AdmobSim::EndShow(SimAdHandle& ad, double after, bool payBefore, bool payAfter) {
  // If a timed end took number 1 and Close then takes 2, the callbacks of end 1 find endGen at 2
  // and drop both the close and its reward. Reward and close share the same due time, so their
  // order rests on the order of these Later calls and on the pump keeping it.
  const uint64_t show = ad.state.showGen, end = ++ad.state.endGen;
  if (payBefore) Later(after, ad, [this, show, end](SimAdHandle& a) { Pay(a, show, end); });
  Later(after, ad, [this, end](SimAdHandle& a) {
    if (a.state.endGen != end || (a.state.phase != AdPhase::Showing && a.state.phase != AdPhase::Closing))
      return;
    // Set before the neverClose check, so the ad can be loaded again even when no closed event is
    // raised.
    a.state.phase = AdPhase::Closed;
    if (settings_.neverClose) return;  // the fault: the ad is gone, the SDK says nothing
    Record("closed", a);
    a.ad().OnAdClosed.Raise();
  });
  if (payAfter) Later(after, ad, [this, show, end](SimAdHandle& a) { Pay(a, show, end); });
}

// rewardPaid stops a second payment, for instance when Earn has paid and the timed end comes
// later. With a nonzero endGen the phase is not checked, because a reward after the close finds
// the ad already Closed. With 0 the ad must still be up; Closing counts, so a Close straight after
// Earn does not lose the reward.
void AdmobSim::Pay(SimAdHandle& ad, uint64_t showGen, uint64_t endGen) {
  const SimAdState& s = ad.state;
  if (s.format != AdFormat::Rewarded || s.showGen != showGen || s.rewardPaid) return;
  if (endGen ? s.endGen != endGen : (s.phase != AdPhase::Showing && s.phase != AdPhase::Closing)) return;
  ad.state.rewardPaid = true;
  Reward reward{settings_.rewardType, settings_.rewardAmount};
  Record("earnedReward", ad, {{"type", reward.type}, {"amount", reward.amount}});
  static_cast<RewardedAd&>(ad.ad()).OnUserEarnedReward.Raise(reward);
}

void AdmobSim::Hide(SimAdHandle& ad) {
  Record("hide", ad);
  ad.state.shown = false;
}

// Events already queued for the ad are dropped by the destroyed check in Later.
void AdmobSim::Destroy(SimAdHandle& ad) {
  Record("destroy", ad);
  ad.state.destroyed = true;
}

// Returns owning pointers, so no ad can expire while a caller walks the list. The order is that of
// creation.
std::vector<std::shared_ptr<SimAdHandle>> AdmobSim::Live() {
  std::vector<std::shared_ptr<SimAdHandle>> out;
  for (auto& w : ads_)
    if (auto a = w.lock(); a && !a->state.destroyed) out.push_back(std::move(a));
  return out;
}

std::shared_ptr<SimAdHandle> AdmobSim::Showing() {
  std::shared_ptr<SimAdHandle> best;
  for (auto& a : Live())
    if (a->state.phase == AdPhase::Showing && (!best || a->state.shownAt > best->state.shownAt)) best = a;
  return best;
}

std::vector<std::shared_ptr<SimAdHandle>> AdmobSim::VisibleBanners() {
  std::vector<std::shared_ptr<SimAdHandle>> out;
  for (auto& a : Live())
    if (Visible(*a)) out.push_back(a);
  return out;
}

bool AdmobSim::Close(std::string& error) {
  auto ad = Showing();
  if (!ad) {
    error = "no ad is showing";
    return false;
  }
  // Leaving Showing at once makes a second Close fail, or act on another ad still up, before the
  // closed event has come.
  ad->state.phase = AdPhase::Closing;
  // Only the reward after the close is passed on; with BeforeClose, Earn has already queued its
  // own payment.
  const bool owed = ad->state.earned && settings_.rewardTiming == RewardTiming::AfterClose;
  EndShow(*ad, 0, false, owed);
  return true;
}

bool AdmobSim::Earn(std::string& error, std::string& when) {
  auto ad = Showing();
  if (!ad) {
    error = "no ad is showing";
    return false;
  }
  if (ad->state.format != AdFormat::Rewarded) {
    error = "the ad showing is not a rewarded ad";
    return false;
  }
  if (ad->state.earned || ad->state.rewardPaid) {
    error = "the reward of this ad was earned already";
    return false;
  }
  // With AfterClose this flag is all that is recorded here; Close reads it to decide whether a
  // reward is owed.
  ad->state.earned = true;
  when = RewardTimingName(settings_.rewardTiming);
  if (settings_.rewardTiming == RewardTiming::BeforeClose) {
    when = "now";
    const uint64_t show = ad->state.showGen;
    Later(0, *ad, [this, show](SimAdHandle& a) { Pay(a, show, 0); });
  }
  return true;
}

bool AdmobSim::Click(std::string& error) {
  auto ad = Showing();
  if (!ad) {
    auto banners = VisibleBanners();
    // The last entry is the most recently created visible banner, not the one shown last.
    if (!banners.empty()) ad = banners.back();
  }
  if (!ad) {
    error = "no ad is showing";
    return false;
  }
  Later(0, *ad, [this](SimAdHandle& a) {
    Record("leavingApplication", a);
    a.ad().OnAdLeavingApplication.Raise();
  });
  return true;
}

// Lists the ads still alive and not destroyed, including closed and failed ones until their owner
// drops them. "showing" is null when no full-screen ad is up.
Json AdmobSim::State() {
  Json ads = Json::array();
  for (auto& a : Live()) {
    Json e = {{"id", a->state.id},
              {"format", AdFormatName(a->state.format)},
              {"unit", a->ad().unitId()},
              {"state", AdPhaseName(a->state.phase)}};
    if (a->state.format == AdFormat::Banner) {
      e["shown"] = a->state.shown;
      e["visible"] = Visible(*a);
      e["position"] = PositionName(a->state.position);
      e["size"] = Json::array({a->state.size.width, a->state.size.height});
    }
    ads.push_back(std::move(e));
  }
  Json showing = nullptr;
  if (auto s = Showing())
    showing = {{"id", s->state.id}, {"format", AdFormatName(s->state.format)}, {"unit", s->ad().unitId()}};
  return {{"initialized", initialized_},
          {"appId", appId_},
          {"failNextLoad", failNextLoad_},
          {"ads", ads},
          {"showing", showing}};
}

}  // namespace morva::sdk::sim
