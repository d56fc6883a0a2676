#include "app/desktop/desktop_input.h"

namespace morva {

DesktopInput::DesktopInput(Engine& engine, std::function<bool(const PointerEvent&)> overlay)
    : engine_(engine), overlay_(std::move(overlay)) {}

void DesktopInput::HandleEvent(const SDL_Event& event, int windowWidthPx, int windowHeightPx) {
  Input* input = engine_.Service<Input>();
  if (!input) return;
  SDL_Window* window =
      SDL_GetWindowFromID(event.type == SDL_MOUSEMOTION ? event.motion.windowID : event.button.windowID);
  int w = windowWidthPx, h = windowHeightPx;
  if (window) SDL_GetWindowSize(window, &w, &h);
  // Window coordinates to drawable pixels (they differ on high-density screens).
  auto toPixels = [&](int x, int y) {
    float sx = w > 0 ? static_cast<float>(windowWidthPx) / static_cast<float>(w) : 1.0f;
    float sy = h > 0 ? static_cast<float>(windowHeightPx) / static_cast<float>(h) : 1.0f;
    return Vec2{static_cast<float>(x) * sx, static_cast<float>(windowHeightPx) - static_cast<float>(y) * sy};
  };
  PointerEvent pe{PointerPhase::Move, -1, {}};
  switch (event.type) {
    case SDL_MOUSEMOTION:
      pe = {PointerPhase::Move, -1, toPixels(event.motion.x, event.motion.y)};
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (event.button.button != SDL_BUTTON_LEFT) return;
      pe = {event.type == SDL_MOUSEBUTTONDOWN ? PointerPhase::Down : PointerPhase::Up, -1,
            toPixels(event.button.x, event.button.y)};
      break;
    default:
      return;
  }
  if (overlay_ && overlay_(pe)) return;
  input->Post(pe);
}

void DesktopInput::BeginFrame(float) {}

}  // namespace morva
