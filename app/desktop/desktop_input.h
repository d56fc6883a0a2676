#pragma once
// Desktop input: SDL mouse, touch and keyboard events turned into the
// engine's pointer events. This version maps only the left mouse button and
// mouse motion (pointer -1, y flipped to the bottom-left origin).
#include <functional>

#include <SDL.h>

#include "platform/core/engine.h"
#include "platform/input/input.h"

namespace morva {

class DesktopInput {
 public:
  // `overlay` sees pointer events first; when it returns true the game does not get them.
  DesktopInput(Engine& engine, std::function<bool(const PointerEvent&)> overlay);
  void HandleEvent(const SDL_Event& event, int windowWidthPx, int windowHeightPx);
  void BeginFrame(float realDeltaSeconds);  // call once per frame before the engine's Tick

 private:
  Engine& engine_;
  std::function<bool(const PointerEvent&)> overlay_;
};

}  // namespace morva
