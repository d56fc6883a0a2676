#pragma once
// What the game may use from outside, in one typed table: HTTP, the device,
// the preference store, the deployment settings, the SDKs, the log and the
// clocks, and the engine systems game code drives (tweens, physics ray
// casts, input, the pointer router). The application builds the table once
// and hands it to the engine (`ProvideImports`); every game component
// reaches it the same one way:
//
//   Imports& in = ImportsOf(*this);
//   HttpResult r = co_await FetchText(in, stateLink);
//   if (in.Lacks(*this, "RatingControllerBasedOnTime", Part::StoreReview, "no rating request")) return;
//
// What a missing part means is decided here, once:
// - HTTP, the device, the preference store and the deployment settings are
//   always there. Left out, each is a stand-in: an HTTP client that answers
//   every request with NoClient() at once, a device that is online (default
//   screen, Android, no data folder, opening no link), a preference store
//   in memory, the default (empty) deployment settings.
// - The SDKs and the engine systems have no stand-in: left out, the
//   accessor is null and whatever needed it does nothing.
// - Either way `Has` tells whether the part is the application's own, and
//   `Lacks` says once per component and part that it is missing, as one
//   line "<who>: <what is missing>; <what follows>".
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "formats/deployment_settings.h"
#include "platform/device/device.h"
#include "platform/net/http.h"
#include "platform/prefs/pref_store.h"
#include "platform/sdk/admob.h"
#include "platform/sdk/analytics.h"
#include "platform/sdk/second_network.h"
#include "platform/sdk/social.h"
#include "platform/sdk/store_review.h"

namespace morva {

class Engine;
class Input;
class Log;
class Object;
class PhysicsWorld;
class PointerRouter;
class Time;
class Tweener;

// The parts of the table, for `Has` and `Lacks`.
enum class Part : uint8_t {
  Http,
  Device,
  Prefs,
  Deployment,
  Admob,
  SecondNetwork,
  StoreReview,
  Social,
  Analytics,
  Tweens,
  Physics,
  Input,
  PointerRouter,
};

// The words a missing part is said with: "no HTTP client", "no Device
// service", "no AdMob SDK service", "no tween service", ...
std::string_view MissingPhrase(Part part);

class Imports {
 public:
  // What the application has. Anything left null is missing (see above).
  struct Parts {
    std::shared_ptr<Http> http;
    std::shared_ptr<Device> device;
    std::shared_ptr<PrefStore> prefs;
    std::shared_ptr<const DeploymentSettings> deployment;
    std::shared_ptr<sdk::AdmobSdk> admob;
    std::shared_ptr<sdk::SecondAdNetwork> second;
    std::shared_ptr<sdk::StoreReview> storeReview;
    std::shared_ptr<sdk::SocialSdk> social;
    std::shared_ptr<sdk::AnalyticsSdk> analytics;
  };

  // A table of `engine` (its log, clocks and systems) with `parts`.
  Imports(Engine& engine, Parts parts);
  ~Imports();
  Imports(const Imports&) = delete;
  Imports& operator=(const Imports&) = delete;

  // Takes `parts` in place of the current ones; what was already said
  // missing stays said.
  void Replace(Parts parts);
  // The parts as given (nulls where they were left out).
  const Parts& given() const { return given_; }

  // ---- Always there: the application's, or the stand-in -------------
  Http& http() const { return *http_; }
  Device& device() const { return *device_; }
  PrefStore& prefs() const { return *prefs_; }
  const DeploymentSettings& deployment() const { return *deployment_; }

  // ---- Null when missing ----------------------------------------------
  sdk::AdmobSdk* admob() const { return given_.admob.get(); }
  sdk::SecondAdNetwork* second() const { return given_.second.get(); }
  sdk::StoreReview* storeReview() const { return given_.storeReview.get(); }
  sdk::SocialSdk* social() const { return given_.social.get(); }
  sdk::AnalyticsSdk* analytics() const { return given_.analytics.get(); }
  // The engine's systems, as installed now.
  Tweener* tweens() const;
  PhysicsWorld* physics() const;
  Input* input() const;
  PointerRouter* pointerRouter() const;

  // ---- The engine's own -------------------------------------------------
  Log& log() const;
  Time& time() const;
  // Real time: seconds since the app started.
  float now() const;

  // True when the part is the application's (not a stand-in, not null).
  bool Has(Part part) const;
  // False when the part is there. When it is missing, returns true and, the
  // first time for this component and part, logs
  // "<who>: <MissingPhrase(part)>; <consequence>".
  bool Lacks(const Object& component, std::string_view who, Part part, std::string_view consequence);

 private:
  Engine& engine_;
  Parts given_;
  std::shared_ptr<Http> http_;
  std::shared_ptr<Device> device_;
  std::shared_ptr<PrefStore> prefs_;
  std::shared_ptr<const DeploymentSettings> deployment_;
  // (object slot, generation, part) already said missing.
  std::set<std::tuple<uint32_t, uint32_t, Part>> said_;
};

// The engine's table: the one the application handed over, or, in a world
// built without one, a table of stand-ins made on first use.
Imports& ImportsOf(const Object& component);
Imports& ImportsOf(Engine& engine);

// Hands `parts` to the engine as its table (the same table, updated, when
// it has one). The device and the preference store given also become the
// engine's own services, which engine systems (the pointer router, the SDK
// simulators, the HTTP client) read.
Imports& ProvideImports(Engine& engine, Imports::Parts parts);

// A text for a routine: `HttpResult r = co_await FetchText(in, link);`.
// Without an HTTP client the answer is NoClient(), at once.
HttpRequest FetchText(const Imports& in, std::string link);
// An image the same way; what follows the link goes to `Http::GetImage` as
// it is (`send` validators ask for 304 when unchanged).
template <class... More>
ImageRequest FetchImage(const Imports& in, std::string link, More&&... more) {
  return in.http().GetImage(std::move(link), std::forward<More>(more)...);
}

// A link set in the scene wins over the deployment's: `sceneLink` takes
// `deployed` only when the scene left it empty.
void PreferSceneLink(std::string& sceneLink, const std::string& deployed);

}  // namespace morva
