#pragma once
// The simulated second ad network.
//
// Initialize takes a game id of decimal digits (anything else: an error
// notification, and the network stays uninitialised). Once initialised, the
// account's placements (`SecondNetworkSettings::AutoPlacements`) load by
// themselves; Load loads any placement. A load reports `ready` after
// `loadLatency` seconds of real time, or an error notification when the
// network is not initialised, the device is offline, after `failNextLoad`,
// or by the `fill` draw; a failed placement stays not ready until loaded
// again. A placement that is ready or loading ignores Load.
//
// Show of a ready placement: it stops being ready, `start` follows, and the
// ad stays up until the driver finishes it (driver mode) or until
// `autoCloseSeconds` later (`autoClose`), when `finish` comes with result
// finished. Then, with `autoReloadAfterShow`, the placement loads again.
// `neverClose` swallows the finish notification. Show of a placement that
// is not ready (or before Initialize) sends an error notification, then
// finish with result failed; nothing is shown.
//
// The banner: ShowBanner(placement) needs a ready placement (else an error
// notification) and makes it the current banner; ShowBanner() shows the
// current banner again; HideBanner hides it and keeps it.
//
// Listeners are notified while their owning behaviour lives; a listener
// registered twice is notified once. Every call (readiness queries aside,
// which the game polls) and every notification delivered goes to the
// journal as "second".
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/object.h"
#include "platform/sdk/second_network.h"
#include "platform/sdk/sim/event_pump.h"
#include "platform/sdk/sim/sim_settings.h"

namespace morva {
class Engine;
class EventJournal;
}  // namespace morva

namespace morva::sdk::sim {

bool IsSecondNetworkGameId(const std::string& id);
const char* BannerPositionName(BannerPosition p);

class SecondNetworkSim final : public SecondAdNetwork, public std::enable_shared_from_this<SecondNetworkSim> {
 public:
  SecondNetworkSim(Engine& engine, std::shared_ptr<EventPump> pump, EventJournal& journal,
                   SecondNetworkSettings settings, uint64_t seed, bool driverMode);

  void AddListener(Behaviour& owner, SecondNetworkListener& listener) override;
  void Initialize(const std::string& gameId, bool testMode) override;
  bool IsReady() override { return IsReady(settings_.defaultPlacement); }
  bool IsReady(const std::string& placementId) override;
  void Load(const std::string& placementId) override;
  void Show() override { Show(settings_.defaultPlacement); }
  void Show(const std::string& placementId) override;
  void SetBannerPosition(BannerPosition position) override;
  void ShowBanner(const std::string& placementId) override;
  void ShowBanner() override;
  void HideBanner() override;

  // ---- The driver and the front end ------------------------------------
  bool initialized() const { return initialized_; }
  SecondNetworkSettings& settings() { return settings_; }
  // Ends the show of `placement` (empty: the one started last) with
  // `result`; false with `error` set when it is not showing.
  bool Finish(const std::string& placement, ShowResult result, std::string& error);
  // Forces a placement's readiness, initialised or not (a pending load is
  // dropped); becoming ready sends the ready notification.
  void ForceReady(const std::string& placement, bool ready);
  void FailNextLoad() { failNextLoad_ = true; }
  // The placement shown last that is still up ("" if none).
  std::string Showing() const;
  bool bannerVisible() const { return bannerVisible_; }
  const std::string& bannerPlacement() const { return banner_; }
  BannerPosition bannerPosition() const { return position_; }
  size_t listenerCount();
  nlohmann::json State() const;

 private:
  struct Placement {
    bool ready = false;
    bool loading = false;
    bool showing = false;
    bool finishing = false;  // the driver finished it; the notification follows
    uint64_t loadGen = 0;    // the load whose result counts
    uint64_t showGen = 0;    // order of showing
    uint64_t endGen = 0;     // the end of the show that counts
  };
  struct Registration {
    Ref<Behaviour> owner;
    SecondNetworkListener* listener;
  };

  void StartLoad(const std::string& id);
  void Record(const std::string& event, nlohmann::json details);
  // Runs `fire` `delay` seconds from now plus the event delay, while the
  // simulator lives.
  void Later(double delay, std::function<void()> fire);
  // Delivers a notification to every live listener, and journals it.
  void Notify(const std::string& event, nlohmann::json details,
              const std::function<void(SecondNetworkListener&)>& call);
  void NotifyError(const std::string& message, const std::string& placement);
  void EndShow(const std::string& id, ShowResult result, double after);
  double Draw();
  void Prune();

  Engine& engine_;
  std::shared_ptr<EventPump> pump_;
  EventJournal& journal_;
  SecondNetworkSettings settings_;
  bool driverMode_;
  std::mt19937_64 rng_;
  bool initialized_ = false;
  std::string gameId_;
  bool testMode_ = false;
  bool failNextLoad_ = false;
  std::map<std::string, Placement> placements_;
  uint64_t nextShow_ = 1;
  std::vector<Registration> listeners_;
  std::string banner_;
  bool bannerVisible_ = false;
  BannerPosition position_ = BannerPosition::BottomCenter;
};

}  // namespace morva::sdk::sim
