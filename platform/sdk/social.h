#pragma once
// The social network's SDK, as the app's start-up uses it: ask whether it is
// initialised, initialise it once with two callbacks, report the app's
// activation and log app events.
//
// `Init` answers through `onInitComplete`, on the main thread and never
// inside the call; the SDK may still report `IsInitialized() == false` then,
// which is how a failed initialisation shows. From a successful `Init` on,
// the SDK calls `onHideGame(false)` when it covers the game with its own
// screens and `onHideGame(true)` when it hands the game back. A callback
// that must not outlive its owner checks its owner itself (hold a Ref).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace morva::sdk {

// An app event's parameter value: a string or a number.
using AppEventValue = std::variant<std::string, double>;
using AppEventParameters = std::map<std::string, AppEventValue>;

class SocialSdk {
 public:
  using InitCallback = std::function<void()>;
  using HideGameCallback = std::function<void(bool isGameShown)>;

  virtual ~SocialSdk() = default;
  virtual bool IsInitialized() = 0;
  // `authResponse`: a saved login to restore; nullopt for none.
  virtual void Init(InitCallback onInitComplete, HideGameCallback onHideGame,
                    std::optional<std::string> authResponse) = 0;
  virtual void ActivateApp() = 0;
  // `valueToSum`: the number the network adds up for this event, if any.
  virtual void LogAppEvent(const std::string& name, std::optional<float> valueToSum,
                           const AppEventParameters& parameters) = 0;
};

}  // namespace morva::sdk
