/*
 * Simulates the social SDK, and an analytics SDK that only counts and journals its initialisation.
 * Calls from the game are counted and journaled at once, while anything that answers back goes
 * through Soon, which queues it on the shared event pump. Init supplies the callbacks that those
 * queued events later call, so HideGame is refused until it has run.
 */
#include "platform/sdk/sim/social_sim.h"

#include "platform/core/engine.h"
#include "platform/sdk/event_journal.h"

namespace morva::sdk::sim {

using Json = nlohmann::json;

SocialSim::SocialSim(Engine& engine, std::shared_ptr<EventPump> pump, EventJournal& journal,
                     SocialSettings settings)
    : engine_(engine),
      pump_(std::move(pump)),
      journal_(journal),
      settings_(settings),
      initialized_(settings.initializedAtStart) {}

void SocialSim::Record(const std::string& event, Json details) {
  journal_.Record(engine_.time().realtimeSinceStartup(), "social", event, std::move(details));
}

void SocialSim::Init(InitCallback onInitComplete, HideGameCallback onHideGame,
                     std::optional<std::string> authResponse) {
  ++initCalls_;
  Record("initialize", {{"authResponse", authResponse ? Json(*authResponse) : Json(nullptr)}});
  // Replaces the callbacks of an earlier Init at once. If that Init has not completed yet, both
  // completions call the newer callback.
  onInitComplete_ = std::move(onInitComplete);
  onHideGame_ = std::move(onHideGame);
  Soon(settings_.initSeconds, [](SocialSim& sim) {
    // The fault only skips setting the flag: an SDK that was initialised from the start stays so,
    // and the event below records true.
    if (!sim.settings_.failInit) sim.initialized_ = true;
    sim.Record("initComplete", {{"initialized", sim.initialized_}});
    // A copy: the callback may call Init again, which replaces the kept one.
    if (InitCallback done = sim.onInitComplete_) done();
  });
}

// The queued event holds a weak pointer, so it does not keep a replaced simulator alive and does
// nothing once that is gone. This needs the simulator to be owned by a shared_ptr; otherwise the
// weak pointer is empty and nothing fires.
void SocialSim::Soon(double delay, std::function<void(SocialSim&)> fire) {
  pump_->At(pump_->now() + delay, [weak = weak_from_this(), fire = std::move(fire)] {
    if (auto sim = weak.lock()) fire(*sim);
  });
}

void SocialSim::ActivateApp() {
  ++activations_;
  Record("activateApp", {{"initialized", initialized_}});
}

void SocialSim::LogAppEvent(const std::string& name, std::optional<float> valueToSum,
                            const AppEventParameters& parameters) {
  ++appEvents_;
  Json params = Json::object();
  // Each parameter keeps the type its variant holds, so numbers are journaled as numbers and not
  // as text.
  for (const auto& [key, value] : parameters)
    params[key] = std::visit([](const auto& v) { return Json(v); }, value);
  Record("logAppEvent", {{"name", name},
                         {"valueToSum", valueToSum ? Json(*valueToSum) : Json(nullptr)},
                         {"parameters", std::move(params)},
                         {"initialized", initialized_}});
}

// Both checks are made now, but the callback is read when the event fires, so an Init in between
// redirects it.
bool SocialSim::HideGame(bool shown, std::string& error) {
  if (!onHideGame_) {
    error = "the game gave the social SDK no hide-game callback (Init was not called)";
    return false;
  }
  if (!initialized_) {
    error = "the social SDK is not initialised";
    return false;
  }
  Soon(0, [shown](SocialSim& sim) {
    sim.Record("hideGame", {{"shown", shown}});
    if (HideGameCallback hide = sim.onHideGame_) hide(shown);
  });
  return true;
}

Json SocialSim::State() const {
  return {{"initialized", initialized_},
          {"initCalls", initCalls_},
          {"activations", activations_},
          {"appEvents", appEvents_},
          {"hideCallback", bool(onHideGame_)}};
}

AnalyticsSim::AnalyticsSim(Engine& engine, EventJournal& journal) : engine_(engine), journal_(journal) {}

void AnalyticsSim::Initialize() {
  ++initializations_;
  journal_.Record(engine_.time().realtimeSinceStartup(), "analytics", "initialize");
}

}  // namespace morva::sdk::sim
