#pragma once
// The simulated social network SDK and analytics SDK.
//
// Social: `Init` keeps the two callbacks and completes in the simulators'
// next pump (never inside the call): the SDK becomes initialised, unless
// the settings' `failInit` keeps it uninitialised, and then calls the
// initialisation-complete callback. With `initializedAtStart` it reports
// initialised from the start, as when another part of the app initialised
// it first. The driver's "hideGame" stands in for the SDK covering the game
// with its own screens (shown false) and handing it back (shown true): the
// hide-game callback is called in the next pump; it needs a successful
// `Init`, since only `Init` gives the SDK the callback.
//
// Analytics: `Initialize` is counted; nothing comes back.
//
// Every call goes to the journal: "social" initialize (with authResponse),
// initComplete (with initialized), activateApp, logAppEvent (name,
// valueToSum, parameters), hideGame (shown); "analytics" initialize.
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sdk/analytics.h"
#include "platform/sdk/sim/event_pump.h"
#include "platform/sdk/sim/sim_settings.h"
#include "platform/sdk/social.h"

namespace morva {
class Engine;
class EventJournal;
}  // namespace morva

namespace morva::sdk::sim {

class SocialSim final : public SocialSdk, public std::enable_shared_from_this<SocialSim> {
 public:
  SocialSim(Engine& engine, std::shared_ptr<EventPump> pump, EventJournal& journal, SocialSettings settings);

  bool IsInitialized() override { return initialized_; }
  void Init(InitCallback onInitComplete, HideGameCallback onHideGame,
            std::optional<std::string> authResponse) override;
  void ActivateApp() override;
  void LogAppEvent(const std::string& name, std::optional<float> valueToSum,
                   const AppEventParameters& parameters) override;

  // ---- The driver --------------------------------------------------------
  // The SDK covers the game (`shown` false) or hands it back (true); false
  // with `error` set when the game gave no hide-game callback or the SDK is
  // not initialised.
  bool HideGame(bool shown, std::string& error);
  int initCalls() const { return initCalls_; }
  int activations() const { return activations_; }
  int appEvents() const { return appEvents_; }
  nlohmann::json State() const;

 private:
  void Record(const std::string& event, nlohmann::json details = nlohmann::json::object());
  // Runs `fire` in a pump `delay` seconds from now while this simulator is
  // still there.
  void Soon(double delay, std::function<void(SocialSim&)> fire);

  Engine& engine_;
  std::shared_ptr<EventPump> pump_;
  EventJournal& journal_;
  SocialSettings settings_;
  bool initialized_;
  InitCallback onInitComplete_;
  HideGameCallback onHideGame_;
  int initCalls_ = 0, activations_ = 0, appEvents_ = 0;
};

class AnalyticsSim final : public AnalyticsSdk {
 public:
  AnalyticsSim(Engine& engine, EventJournal& journal);
  void Initialize() override;
  int initializations() const { return initializations_; }
  nlohmann::json State() const { return {{"initializations", initializations_}}; }

 private:
  Engine& engine_;
  EventJournal& journal_;
  int initializations_ = 0;
};

}  // namespace morva::sdk::sim
