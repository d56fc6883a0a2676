#pragma once
// What a key does to the game's on-screen controls, apart from any window
// so the desktop's and the page's input share it: where a tap on a control
// lands, and the back key's closing of what the simulated SDKs show.
#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/ui/pointer_router.h"

namespace morva::desktop {

// A point of `object`'s screen rectangle where a down reaches `object` (or
// one of its children) rather than something drawn over it: the centre if
// possible, else the first point of a grid over the rectangle that works,
// else the centre all the same.
Vec2 PressPointOf(const PointerRouter& router, const GameObject& object, Rect r);

// Closes the simulated ad card (AdMob's Close, the second network's Skip)
// or dismisses the rating dialog (Later) through the simulators' own paths,
// those of the overlay's buttons; false when neither is up.
bool CloseSimulatedScreen(Engine& engine);

}  // namespace morva::desktop
