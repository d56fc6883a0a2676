/*
 * Finds where a made-up press will land on a control, and closes the simulated screen that is up,
 * reading the router and simulators afresh on each call.
 */
#include "app/desktop/control_taps.h"

#include <string>

#include "platform/sdk/sim/simulators.h"

namespace morva::desktop {

Vec2 PressPointOf(const PointerRouter& router, const GameObject& object, Rect r) {
  auto reaches = [&](Vec2 p) {
    for (const GameObject* g = router.HitTest(p); g; g = g->parent())
      if (g == &object) return true;
    return false;
  };
  const Vec2 centre{r.x + r.width / 2, r.y + r.height / 2};
  if (reaches(centre)) return centre;
  constexpr int kSteps = 6;
  // The grid skips the edges: six steps give 25 points at 1/6 to 5/6 of each side, tried row by
  // row from the bottom.
  for (int j = 1; j < kSteps; ++j)
    for (int i = 1; i < kSteps; ++i) {
      const Vec2 p{r.x + r.width * static_cast<float>(i) / kSteps,
                   r.y + r.height * static_cast<float>(j) / kSteps};
      if (reaches(p)) return p;
    }
  return centre;
}

bool CloseSimulatedScreen(Engine& engine) {
  auto* sims = engine.Service<sdk::sim::Simulators>();
  if (!sims) return false;
  const char* action = nullptr;
  if (sims->admob && sims->admob->Showing())
    action = "admob.close";
  else if (sims->second && !sims->second->Showing().empty())
    action = "second.skip";
  else if (sims->review && sims->review->promptShowing())
    action = "review.later";
  else
    return false;
  std::string error;
  // A failed action is only logged and the result is still true, so the same press doesn't go on
  // to the settings or pause dialog.
  if (!sdk::sim::PlayerAction(*sims, action, error))
    engine.log().Write("Input: Escape: " + error);
  else if (sims->onPlayerAction)
    sims->onPlayerAction(action);
  return true;
}

}  // namespace morva::desktop
