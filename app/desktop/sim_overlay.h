#pragma once
// The simulated SDKs drawn over the game: ad cards, the banner strip and the
// rating dialog. This version draws nothing and takes no pointer events
// (SIM_OVERLAY_PLACEHOLDER: the window tests skip their overlay checks).
#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/render/draw_list.h"

namespace morva {

class SimOverlay {
 public:
  explicit SimOverlay(Engine& engine);
  void Build(DrawList& list, Vec2 screenPx);      // appends the ad cards, banner, rating dialog
  bool HandlePointer(const PointerEvent& event);  // true: taken by the overlay

 private:
  Engine& engine_;
};

}  // namespace morva
