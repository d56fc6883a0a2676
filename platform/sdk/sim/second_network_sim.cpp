/*
 * Acts as an ad network by changing a map of placements at once and reporting the outcome to
 * listeners later, through the event pump. Each public request is journaled, then either alters a
 * placement or schedules an error; Later carries the delayed part and Notify journals and delivers
 * it. Since a placement can change between scheduling and delivery, loads, starts and ends capture
 * a generation number and do nothing if the placement has moved on. Load needs a successful
 * Initialize first, while ForceReady can make a placement showable without one.
 */
#include "platform/sdk/sim/second_network_sim.h"

#include <algorithm>
#include <cctype>

#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/sdk/event_journal.h"

namespace morva::sdk::sim {

using Json = nlohmann::json;

// The empty check is needed because all_of is true for an empty range. Taking unsigned char
// matters too: isdigit is undefined for negative char values. "12345" passes, "12a" and "-1" do
// not.
bool IsSecondNetworkGameId(const std::string& id) {
  return !id.empty() &&
         std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

const char* BannerPositionName(BannerPosition p) {
  switch (p) {
    case BannerPosition::TopCenter:
      return "topCenter";
    case BannerPosition::TopLeft:
      return "topLeft";
    case BannerPosition::TopRight:
      return "topRight";
    case BannerPosition::BottomCenter:
      return "bottomCenter";
    case BannerPosition::BottomLeft:
      return "bottomLeft";
    case BannerPosition::BottomRight:
      return "bottomRight";
    case BannerPosition::Center:
      return "center";
  }
  return "bottomCenter";
}

// The `settings` parameter has been moved from by the time failNextLoad_ is set, so that reads the
// member settings_, which is declared, and therefore initialised, earlier. The same seed and the
// same order of loads give the same fill draws.
SecondNetworkSim::SecondNetworkSim(Engine& engine, std::shared_ptr<EventPump> pump, EventJournal& journal,
                                   SecondNetworkSettings settings, uint64_t seed, bool driverMode)
    : engine_(engine),
      pump_(std::move(pump)),
      journal_(journal),
      settings_(std::move(settings)),
      driverMode_(driverMode),
      rng_(seed),
      failNextLoad_(settings_.failNextLoad) {}

void SecondNetworkSim::Record(const std::string& event, Json details) {
  journal_.Record(engine_.time().realtimeSinceStartup(), "second", event, std::move(details));
}

// Callers capture a bare `this`; the locked pointer keeps the simulator alive while `fire` runs.
// The object must be owned by a shared_ptr, otherwise the weak pointer is empty and nothing fires.
// With now at 10, a delay of 2 and an event delay of 0.5, the callback is due at 12.5.
void SecondNetworkSim::Later(double delay, std::function<void()> fire) {
  std::weak_ptr<SecondNetworkSim> weak = weak_from_this();
  pump_->At(pump_->now() + delay + settings_.eventDelaySeconds, [weak, fire = std::move(fire)] {
    if (auto self = weak.lock()) fire();
  });
}

// Keeps the top 53 bits, as many as a double holds exactly, and scales them into 0 up to but not
// including 1. A fill of 1 therefore accepts each draw and a fill of 0 refuses each one.
double SecondNetworkSim::Draw() { return static_cast<double>(rng_() >> 11) * 0x1.0p-53; }

void SecondNetworkSim::Prune() {
  std::erase_if(listeners_, [](const Registration& r) { return !r.owner; });
}

size_t SecondNetworkSim::listenerCount() {
  Prune();
  return listeners_.size();
}

void SecondNetworkSim::AddListener(Behaviour& owner, SecondNetworkListener& listener) {
  // Gone owners first: a new listener may live where a dead one did.
  Prune();
  for (const Registration& r : listeners_)
    if (r.listener == &listener) return;
  listeners_.push_back({Ref<Behaviour>(&owner), &listener});
}

void SecondNetworkSim::Notify(const std::string& event, Json details,
                              const std::function<void(SecondNetworkListener&)>& call) {
  // Journaled before delivery, and even with no listeners, so entries made by a handler's own
  // calls come after the event that caused them.
  Record(event, std::move(details));
  Prune();
  const std::vector<Registration> now = listeners_;  // a handler may register more
  // The owner is tested again for each entry, because an earlier handler in this loop may have
  // destroyed it.
  for (const Registration& r : now)
    if (r.owner) call(*r.listener);
}

void SecondNetworkSim::NotifyError(const std::string& message, const std::string& placement) {
  Notify("error", {{"message", message}, {"placement", placement}},
         [&message](SecondNetworkListener& l) { l.OnPlexoAdsDidError(message); });
}

void SecondNetworkSim::Initialize(const std::string& gameId, bool testMode) {
  Record("initialize", {{"gameId", gameId}, {"testMode", testMode}});
  if (initialized_) return;
  // A refused id leaves initialized_ false, so a later call with a valid id still works; after a
  // success, further calls are only journaled.
  if (!IsSecondNetworkGameId(gameId)) {
    const std::string message = "Initialization failed: \"" + gameId + "\" is not a game id";
    // Even a delay of 0 goes through the pump, so the error comes after this call has returned.
    Later(0, [this, message] { NotifyError(message, ""); });
    return;
  }
  initialized_ = true;
  gameId_ = gameId;
  testMode_ = testMode;
  for (const std::string& id : settings_.AutoPlacements()) StartLoad(id);
}

bool SecondNetworkSim::IsReady(const std::string& placementId) {
  auto it = placements_.find(placementId);
  return it != placements_.end() && it->second.ready;
}

// The outcome is settled now and only reported after the latency: going offline in the meantime
// does not fail this load. The checks run in order, so an offline load uses up neither
// failNextLoad_ nor a draw, and a forced failure uses no draw.
void SecondNetworkSim::StartLoad(const std::string& id) {
  Placement& p = placements_[id];
  p.loading = true;
  p.ready = false;
  const uint64_t gen = ++p.loadGen;
  std::string error;
  const Device* device = engine_.Service<Device>();
  if (device && !device->reachable()) {
    error = "Network unavailable: placement '" + id + "' could not load";
  } else if (failNextLoad_) {
    failNextLoad_ = false;
    error = "No fill for placement '" + id + "'";
  } else if (Draw() >= settings_.fill) {
    error = "No fill for placement '" + id + "'";
  }
  Later(settings_.loadLatency, [this, id, gen, error] {
    Placement& p = placements_[id];
    // If load 1 is pending and ForceReady raises loadGen to 2, this callback finds 1 against 2 and
    // leaves the forced state alone.
    if (p.loadGen != gen || !p.loading) return;
    p.loading = false;
    if (!error.empty()) {
      NotifyError(error, id);
      return;
    }
    // Set before notifying, so a handler may call Show straight away.
    p.ready = true;
    Notify("ready", {{"placement", id}}, [&id](SecondNetworkListener& l) { l.OnPlexoAdsReady(id); });
  });
}

void SecondNetworkSim::Load(const std::string& placementId) {
  Record("load", {{"placement", placementId}});
  if (!initialized_ || placementId.empty()) {
    const std::string message = placementId.empty() ? "Load: no placement named"
                                                    : "Load of '" + placementId + "' before initialization";
    Later(0, [this, message, placementId] { NotifyError(message, placementId); });
    return;
  }
  const Placement& p = placements_[placementId];
  // A placement on screen ignores Load as well, without an error. The lookup above adds an entry
  // for an id not seen before.
  if (p.ready || p.loading || p.showing) return;
  StartLoad(placementId);
}

void SecondNetworkSim::Show(const std::string& placementId) {
  Record("show", {{"placement", placementId}});
  // This also catches a second Show of an ad already up, as its readiness was spent by the first.
  if (!IsReady(placementId)) {
    const std::string message = initialized_ ? "Placement '" + placementId + "' is not ready"
                                             : "Show of '" + placementId + "' before initialization";
    Later(0, [this, message, placementId] {
      NotifyError(message, placementId);
      Notify("finish", {{"placement", placementId}, {"result", ShowResultName(ShowResult::Failed)}},
             [&placementId](SecondNetworkListener& l) {
               l.OnPlexoAdsDidFinish(placementId, ShowResult::Failed);
             });
    });
    return;
  }
  Placement& p = placements_[placementId];
  p.ready = false;
  p.showing = true;
  p.finishing = false;
  // Numbering starts at 1, so 0 means never shown and Showing can use 0 as its starting point.
  const uint64_t g = p.showGen = nextShow_++;
  Later(0, [this, placementId, g] {
    if (placements_[placementId].showGen != g) return;
    Notify("start", {{"placement", placementId}},
           [&placementId](SecondNetworkListener& l) { l.OnPlexoAdsDidStart(placementId); });
  });
  // With autoCloseSeconds at 0 both events fall due together, and start still precedes finish
  // because it was scheduled first.
  if (!driverMode_ && settings_.autoClose)
    EndShow(placementId, ShowResult::Finished, settings_.autoCloseSeconds);
}

// Schedules the end of the placement's current show; a later end (the
// driver's finish) replaces an earlier one that has not come yet.
void SecondNetworkSim::EndShow(const std::string& id, ShowResult result, double after) {
  // An automatic end might hold number 1; a driver's finish then takes 2, and when the first comes
  // due it no longer matches. The counter is not reset between shows, so an old end cannot close a
  // newer one.
  const uint64_t end = ++placements_[id].endGen;
  Later(after, [this, id, end, result] {
    Placement& p = placements_[id];
    if (!p.showing || p.endGen != end) return;
    p.showing = p.finishing = false;
    // The reload begins before finish is delivered, so a handler that calls Load on this placement
    // finds it loading and the call is ignored.
    if (settings_.autoReloadAfterShow && initialized_) StartLoad(id);
    if (settings_.neverClose) return;  // the fault: the show ends unreported
    Notify("finish", {{"placement", id}, {"result", ShowResultName(result)}},
           [&id, result](SecondNetworkListener& l) { l.OnPlexoAdsDidFinish(id, result); });
  });
}

bool SecondNetworkSim::Finish(const std::string& placement, ShowResult result, std::string& error) {
  const std::string id = placement.empty() ? Showing() : placement;
  // Uses find, not operator[], so a mistyped name adds no placement.
  auto it = placements_.find(id);
  if (id.empty() || it == placements_.end() || !it->second.showing || it->second.finishing) {
    error = placement.empty() ? "no ad is showing" : "placement '" + placement + "' is not showing";
    return false;
  }
  // Blocks a second Finish until the scheduled end arrives; the placement still counts as showing
  // meanwhile.
  it->second.finishing = true;
  EndShow(id, result, 0);
  return true;
}

void SecondNetworkSim::ForceReady(const std::string& placement, bool ready) {
  Placement& p = placements_[placement];
  ++p.loadGen;  // a load under way reports nothing
  p.loading = false;
  const bool was = p.ready;
  p.ready = ready;
  if (!ready || was) return;
  Later(0, [this, placement] {
    // Readiness may have been withdrawn or spent on a Show since scheduling; then no notification
    // goes out.
    if (!placements_[placement].ready) return;
    Notify("ready", {{"placement", placement}},
           [&placement](SecondNetworkListener& l) { l.OnPlexoAdsReady(placement); });
  });
}

// The highest show number wins: with A shown as 3 and B as 5 the answer is B, and once B is
// finishing it is A.
std::string SecondNetworkSim::Showing() const {
  std::string best;
  uint64_t at = 0;
  for (const auto& [id, p] : placements_)
    if (p.showing && !p.finishing && p.showGen > at) {
      best = id;
      at = p.showGen;
    }
  return best;
}

void SecondNetworkSim::SetBannerPosition(BannerPosition position) {
  Record("bannerPosition", {{"position", BannerPositionName(position)}});
  position_ = position;
}

void SecondNetworkSim::ShowBanner(const std::string& placementId) {
  Record("bannerShow", {{"placement", placementId}});
  // Unlike Show, a banner does not use up readiness. A failed request leaves the current banner
  // and its visibility as they were.
  if (!IsReady(placementId)) {
    const std::string message = "Banner placement '" + placementId + "' is not ready";
    Later(0, [this, message, placementId] { NotifyError(message, placementId); });
    return;
  }
  banner_ = placementId;
  bannerVisible_ = true;
}

void SecondNetworkSim::ShowBanner() {
  Record("bannerShow", {{"placement", banner_}});
  if (banner_.empty()) {
    Later(0, [this] { NotifyError("No banner to show", ""); });
    return;
  }
  bannerVisible_ = true;
}

void SecondNetworkSim::HideBanner() {
  Record("bannerHide", {{"placement", banner_}});
  bannerVisible_ = false;
}

Json SecondNetworkSim::State() const {
  Json placements = Json::object();
  for (const auto& [id, p] : placements_)
    placements[id] = {{"ready", p.ready}, {"loading", p.loading}, {"showing", p.showing}};
  const std::string showing = Showing();
  size_t live = 0;
  // A const method cannot prune, so entries whose owner is gone are skipped in the count instead.
  for (const Registration& r : listeners_) live += r.owner ? 1 : 0;
  return {
      {"initialized", initialized_},
      {"gameId", gameId_},
      {"testMode", testMode_},
      {"failNextLoad", failNextLoad_},
      {"placements", placements},
      {"showing", showing.empty() ? Json(nullptr) : Json(showing)},
      {"banner",
       {{"placement", banner_}, {"visible", bannerVisible_}, {"position", BannerPositionName(position_)}}},
      {"listeners", live}};
}

}  // namespace morva::sdk::sim
