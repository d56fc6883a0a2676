#pragma once
// The store-rating prompt, offered at most once per interval of real time.
//
// One controller lives for the whole run: the first one created becomes the
// engine's `instance` and its (root) object survives scene loads; any later
// one destroys its own object at the end of the frame, so the living one
// keeps its stamp. Callers (the level controller when a level ends, the main
// menu's rate-us button) all call `ShowRatingDialog`; the controller alone
// decides whether the store-review prompt is asked.
#include "platform/core/behaviour.h"

namespace morva {

class RatingControllerBasedOnTime : public Behaviour {
  MORVA_COMPONENT(RatingControllerBasedOnTime, Behaviour)
 public:
  // The live controller of this engine, or null.
  static RatingControllerBasedOnTime* instance(Engine& engine);

  // Minimum real time between two prompts, in minutes.
  float intervalInMinutes = 3.5f;

  // Refused while a stamp exists and no more than the interval of real time
  // has passed since it (exactly one interval is still refused). Otherwise
  // stamps the real-time clock first, then asks the store-review prompt for
  // a rating unless the prompt reports requests disabled. Without a
  // store-review prompt the stamp is taken and one line is logged.
  void ShowRatingDialog();

 protected:
  void Awake() override;

 private:
  float RealNow() const;

  // Real time (s) at the last call that passed the interval test; 0: never.
  float lastPromptTime = 0;
};

}  // namespace morva
