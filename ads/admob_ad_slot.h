#pragma once
// One kind of AdMob ad as the ad controller keeps it (interstitial, rewarded
// ad, banner): the current ad object, its loaded flag, the requests that
// replace it and the handlers' one-shot subscriptions to its events.
//
// A request, in this order:
//   1. nothing unless the request is allowed (AdMob started, and for the
//      full-screen kinds allowed in this run);
//   2. offline: the owner's request operation runs again after 10 s of game
//      time, as a delayed call of that operation;
//   3. with `keepLoaded`, nothing while an ad is loaded: it stays;
//   4. sooner than the kind's delay after its last request: with
//      `requestLater`, one delayed request follows the delay + 1 s of real
//      time later (a request while one waits starts no second wait);
//      without it the request is dropped;
//   5. otherwise the current ad is retired (destroyed first when the kind
//      can be destroyed, else only dropped), a new one is made, the owner
//      hooks its handlers, it loads, and the request time is stamped.
//
// The loaded flag is the owner's to set from its handlers; each handler
// first unhooks itself from its event of the current ad, so every ad object
// reports each event at most once.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "ads/ad_services.h"
#include "platform/core/behaviour.h"
#include "platform/core/routine.h"
#include "platform/sdk/admob.h"

namespace morva {

// The events the controller listens to, across the kinds.
enum class AdEvent : uint8_t {
  Loaded,
  FailedToLoad,
  Opening,
  Closed,
  LeavingApplication,
  EarnedReward,
  kCount
};

struct AdmobSlotRules {
  bool keepLoaded = true;    // a loaded ad is kept; the banner is replaced when due
  bool requestLater = true;  // a request too soon is made later; the banner's is dropped
};

// One request turn, as the owner's request operation sees it now.
struct AdmobRequestTurn {
  bool allowed;            // step 1
  float delay;             // seconds of real time between two requests
  float& lastRequestTime;  // class-wide: when this kind was last requested
};

template <class Ad>
class AdmobAdSlot {
 public:
  static constexpr float kOfflineRetrySeconds = 10;  // game time

  explicit AdmobAdSlot(AdmobSlotRules rules) : rules_(rules) {}

  // Runs the request steps above. `request` is the owner's own request
  // operation (a parameterless operation in its type table), used for the
  // offline retry and the delayed request; `make` creates the new ad from the
  // SDK (null: none), `hook` subscribes the owner's handlers to it.
  template <class Owner, class Make, class Hook>
  void Request(Owner& owner, void (Owner::*request)(), AdServices& services, const AdmobRequestTurn& turn,
               Make make, Hook hook) {
    if (!turn.allowed) return;
    if (services.Offline()) {
      owner.Invoke(request, kOfflineRetrySeconds);
      return;
    }
    if (rules_.keepLoaded && loaded_) return;
    if (services.Now() - turn.lastRequestTime < turn.delay) {
      if (rules_.requestLater) owner.StartRoutine(RequestLater(owner, request, turn.delay + 1));
      return;
    }
    auto* admob = services.Admob();
    if (!admob) return;
    Retire(services);
    ad_ = make(*admob);
    if (!ad_) return;
    hook(*ad_);
    ad_->LoadAd(sdk::AdRequest{});
    turn.lastRequestTime = services.Now();
  }

  // Subscribes `handler` of `owner` to `event` of the current ad; the
  // handler runs only while the owner lives.
  template <class Owner, class... A>
  void Hook(AdEvent which, sdk::SdkEvent<A...>& event, Owner& owner, void (Owner::*handler)()) {
    Ref<Owner> self(&owner);
    const int token = event.Subscribe([self, handler](A...) {
      if (auto* o = self.Get()) (o->*handler)();
    });
    unhooks_[static_cast<size_t>(which)] = [&event, token] { event.Unsubscribe(token); };
  }
  // Stops listening to `which` of the current ad.
  void Unhook(AdEvent which) {
    const auto& unhook = unhooks_[static_cast<size_t>(which)];
    if (ad_ && unhook) unhook();
  }
  // The loaded and failed-to-load handlers' bookkeeping.
  void Loaded() {
    Unhook(AdEvent::Loaded);
    loaded_ = true;
  }
  void FailedToLoad() {
    Unhook(AdEvent::FailedToLoad);
    loaded_ = false;
  }

  // Shows the loaded ad; false (nothing shown) when none is loaded.
  bool ShowLoaded() {
    if (!loaded_ || !ad_) return false;
    ad_->Show();
    return true;
  }

  Ad* ad() const { return ad_.get(); }
  bool loaded() const { return loaded_; }
  void SetLoaded(bool loaded) { loaded_ = loaded; }
  // A delayed request is waiting.
  bool loadPending() const { return loadPending_; }
  void SetLoadPending(bool pending) { loadPending_ = pending; }

 private:
  template <class Owner>
  Routine RequestLater(Owner& owner, void (Owner::*request)(), float wait) {
    if (loadPending_) co_return;  // one delayed request waits at a time
    loadPending_ = true;
    co_await WaitRealtime(wait);
    (owner.*request)();
    loadPending_ = false;
  }

  void Retire(AdServices& services) {
    unhooks_ = {};
    if (!ad_) return;
    if constexpr (requires(Ad & a) { a.Destroy(); }) ad_->Destroy();
    services.Retire(std::move(ad_));
  }

  AdmobSlotRules rules_;
  std::shared_ptr<Ad> ad_;
  bool loaded_ = false;
  bool loadPending_ = false;
  std::array<std::function<void()>, static_cast<size_t>(AdEvent::kCount)> unhooks_;
};

}  // namespace morva
