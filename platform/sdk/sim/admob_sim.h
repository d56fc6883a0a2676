#pragma once
// The simulated AdMob SDK.
//
// Identifiers: the application id is "ca-app-pub-<digits>~<digits>", a unit
// id "ca-app-pub-<digits>/<digits>". Initialising with a bad application id
// leaves the SDK uninitialised.
//
// Loading: every load reports after `loadLatency` seconds of real time (also
// while the game is frozen). It fails (with AdMob's error codes) before a
// successful Initialize (0, internal error), for a bad unit id (1, invalid
// request), while the device is offline (2, network error), after
// `failNextLoad` and by the `fill` draw (3, no fill). A second load of the
// same object replaces the first, which then reports nothing.
//
// Showing: an interstitial or rewarded ad shows only when it is loaded (and
// not yet shown); it then opens, stays up and closes: in driver mode when
// the driver closes it, otherwise `autoCloseSeconds` later if `autoClose`.
// A rewarded ad pays by `rewardTiming`; in driver mode only after the
// driver's "earn". `neverClose` swallows the closed event (the ad still goes
// away). A banner is visible while it is loaded and shown; Hide keeps it.
//
// An object its owner has dropped or destroyed reports nothing more.
// Every call and every event delivered goes to the journal as "admob".
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sdk/admob.h"
#include "platform/sdk/sim/event_pump.h"
#include "platform/sdk/sim/sim_settings.h"

namespace morva {
class Engine;
class EventJournal;
}  // namespace morva

namespace morva::sdk::sim {

// True for "ca-app-pub-<digits><separator><digits>".
bool IsAdmobId(const std::string& id, char separator);

enum class AdFormat { Interstitial, Rewarded, Banner };
const char* AdFormatName(AdFormat f);

enum class AdPhase { Idle, Loading, Loaded, Failed, Showing, Closing, Closed };
const char* AdPhaseName(AdPhase p);

// What the simulator keeps about each ad object, inside the object.
struct SimAdState {
  uint64_t id = 0;
  AdFormat format = AdFormat::Interstitial;
  AdPhase phase = AdPhase::Idle;
  uint64_t loadGen = 0;  // the load whose result counts
  uint64_t showGen = 0;  // the show whose events count
  uint64_t endGen = 0;   // the end of the show that counts (a driver close replaces the timed one)
  uint64_t shownAt = 0;  // order of showing (the driver acts on the latest)
  bool destroyed = false;
  bool earned = false;  // driver mode: "earn" came
  bool rewardPaid = false;
  bool shown = false;  // banner: asked to show
  AdPosition position = AdPosition::Top;
  AdSize size;
};

// The part of every simulated ad object the simulator works with.
class SimAdHandle {
 public:
  virtual ~SimAdHandle() = default;
  virtual AdmobAd& ad() = 0;
  SimAdState state;
  std::weak_ptr<SimAdHandle> self;
};

class AdmobSim final : public AdmobSdk, public std::enable_shared_from_this<AdmobSim> {
 public:
  AdmobSim(Engine& engine, std::shared_ptr<EventPump> pump, EventJournal& journal, AdmobSettings settings,
           uint64_t seed, bool driverMode);

  void Initialize(const std::string& appId) override;
  std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& unitId) override;
  std::shared_ptr<RewardedAd> CreateRewarded(const std::string& unitId) override;
  std::shared_ptr<BannerView> CreateBanner(const std::string& unitId, AdSize size,
                                           AdPosition position) override;

  // ---- The driver and the front end ------------------------------------
  bool initialized() const { return initialized_; }
  AdmobSettings& settings() { return settings_; }
  bool driverMode() const { return driverMode_; }
  // The full-screen ad shown last that is still up (null if none).
  std::shared_ptr<SimAdHandle> Showing();
  // The loaded, shown banners that are still alive.
  std::vector<std::shared_ptr<SimAdHandle>> VisibleBanners();
  // Ends the shown ad as the user would (its events follow in the next
  // frame); false with `error` set when no ad is showing.
  bool Close(std::string& error);
  // The viewer earned the reward of the shown rewarded ad. `when` tells
  // when the reward event comes: "now", "afterClose" or "never".
  bool Earn(std::string& error, std::string& when);
  // The user tapped the shown ad (or else a visible banner): it reports
  // leaving the application.
  bool Click(std::string& error);
  void FailNextLoad() { failNextLoad_ = true; }
  nlohmann::json State();

  // ---- Calls from the ad objects ---------------------------------------
  void Load(SimAdHandle& ad);
  void Show(SimAdHandle& ad);
  void Hide(SimAdHandle& ad);
  void Destroy(SimAdHandle& ad);

 private:
  template <class T>
  std::shared_ptr<T> Make(const std::string& unitId, AdFormat format);
  void Record(const std::string& event, SimAdHandle& ad, nlohmann::json details = nlohmann::json::object());
  // Schedules `fire` for the ad `delay` seconds from now (plus the event
  // delay); it runs only while the ad is alive and not destroyed.
  void Later(double delay, SimAdHandle& ad, std::function<void(SimAdHandle&)> fire);
  void Open(SimAdHandle& ad);
  void EndShow(SimAdHandle& ad, double after, bool payBefore, bool payAfter);
  // Pays the reward of a show (only once): for the end `endGen` (0: for the
  // driver's "earn" while the ad is up).
  void Pay(SimAdHandle& ad, uint64_t showGen, uint64_t endGen);
  double Draw();
  std::vector<std::shared_ptr<SimAdHandle>> Live();

  Engine& engine_;
  std::shared_ptr<EventPump> pump_;
  EventJournal& journal_;
  AdmobSettings settings_;
  bool driverMode_;
  std::mt19937_64 rng_;
  bool initialized_ = false;
  std::string appId_;
  bool failNextLoad_ = false;
  uint64_t nextId_ = 1, nextShow_ = 1;
  std::vector<std::weak_ptr<SimAdHandle>> ads_;
};

}  // namespace morva::sdk::sim
