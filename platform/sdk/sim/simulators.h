#pragma once
// Puts the SDK simulators into an engine and answers the driver's `sdk`
// command.
//
// Install provides, as engine services, the simulators under the SDK
// interfaces the game asks for (sdk::AdmobSdk, sdk::SecondAdNetwork,
// sdk::StoreReview, sdk::SocialSdk, sdk::AnalyticsSdk) and under their own
// types (AdmobSim, SecondNetworkSim, StoreReviewSim, SocialSim,
// AnalyticsSim, EventPump, Simulators) for tests, the driver and the
// desktop front end. Each simulator draws from its own random source seeded
// from the settings' "seed", never from the engine's.
//
// The `sdk` command:
//   {"sdk":"admob","action":"close"|"earn"|"click"|"failNextLoad"}
//   {"sdk":"second","action":"finish","placement":P,"result":"failed"|"skipped"|"finished"}
//   {"sdk":"second","action":"ready","placement":P,"ready":B}
//   {"sdk":"second","action":"failNextLoad"}
//   {"sdk":"review","action":"disable","disabled":B}
//   {"sdk":"review","action":"answer","answer":"rate"|"later"|"never"}
//   {"sdk":"social","action":"hideGame","shown":B}
//   {"sdk":"any","action":"state"}   (any "sdk" value works for "state")
// The reply is {"ok":true,...} or {"ok":false,"error":"..."}. Events the
// command causes reach the game in the next frame.
#include <functional>
#include <memory>

#include <nlohmann/json.hpp>

#include "platform/sdk/sim/admob_sim.h"
#include "platform/sdk/sim/event_pump.h"
#include "platform/sdk/sim/second_network_sim.h"
#include "platform/sdk/sim/sim_settings.h"
#include "platform/sdk/sim/social_sim.h"
#include "platform/sdk/sim/store_review_sim.h"

namespace morva {
class Engine;
class EventJournal;
}  // namespace morva

namespace morva::sdk::sim {

struct Simulators {
  SimSettings settings;
  bool driverMode = false;
  std::shared_ptr<EventPump> pump;
  std::shared_ptr<AdmobSim> admob;
  std::shared_ptr<SecondNetworkSim> second;
  std::shared_ptr<StoreReviewSim> review;
  std::shared_ptr<SocialSim> social;
  std::shared_ptr<AnalyticsSim> analytics;
  // A player's answer on a simulated SDK's own screen (the window's ad card
  // and rating dialog): "admob.close", "admob.earn", "admob.click",
  // "second.skip", "second.finish", "review.rate", "review.later" or
  // "review.never". The window calls it after acting (a session's recorder
  // notes them); `PlayerAction` acts the same way again.
  std::function<void(const std::string& action)> onPlayerAction;
};

// Acts as a player's `action` (above) does; false with `error` when the
// SDK refuses or the action is not one of them.
bool PlayerAction(Simulators& sims, const std::string& action, std::string& error);

// `settings`: the simulator settings file's content. `journal` must outlive
// the engine's services. Installing again replaces the simulators; ad
// objects made by the old ones go quiet.
Simulators& Install(Engine& engine, const nlohmann::json& settings, EventJournal& journal, bool driverMode);

// What is loaded, showing and pending, for the `state` action and tests.
nlohmann::json State(Engine& engine);

// The driver's `{"cmd":"sdk",...}`.
nlohmann::json HandleCommand(Engine& engine, const nlohmann::json& cmd);

}  // namespace morva::sdk::sim
