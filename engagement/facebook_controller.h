#pragma once
// The start-up of the two reporting SDKs: the analytics SDK is initialised
// each time the controller is enabled; once, before its first frame, the
// social SDK is initialised (or, when it already is, the app's activation is
// reported directly); a successful initialisation reports the activation
// and logs the one activation event. While the social SDK covers the game
// with its own screens the game's time scale is 0, and 1 when it hands the
// game back.
//
// One controller lives for the whole run: the first one created becomes the
// engine's sole instance and its (root) object survives scene loads; a later
// one destroys its own object at the end of the frame, but its enable and
// start steps are not held back by that (its enable step does run: a copy in
// a scene loaded again initialises the analytics SDK again). Nobody in the
// game calls the controller; it works from engine hooks and SDK callbacks.
#include "platform/core/behaviour.h"

namespace morva {

class FacebookController : public Behaviour {
  MORVA_COMPONENT(FacebookController, Behaviour)
 public:
  // The activation event sent to the social network.
  static constexpr const char* kActivationEvent = "fb_mobile_activate_app";
  static constexpr const char* kActivationParameter = "fb_content_id";
  static constexpr const char* kActivationValue = "App_Activated_Success";
  static constexpr const char* kInitFailedLine = "Failed to Initialize the Facebook SDK";

  // The social SDK's initialisation-complete callback: activates the app
  // and logs the activation event, or writes kInitFailedLine when the SDK
  // still reports that it is not initialised.
  void OnInitComplete();
  // The social SDK's hide-game callback: time scale 1 when the game is
  // shown again (whatever it was before), 0 while the SDK hides it.
  void OnHideGame(bool isGameShown);

 protected:
  void Awake() override;
  void OnEnable() override;
  void Start() override;
};

}  // namespace morva
