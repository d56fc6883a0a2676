#pragma once
// The desktop's mouse, touch screen, keyboard and game controller, fed into
// the same inputs the game reads on a phone: pointer events for the Input
// service (and through it the UI's pointer routing), and the on-screen
// joystick's external input vector. Nothing reaches the game around them.
//
//   mouse            the pointer with id -1 (left button down, motion, up)
//   touch screen     fingers with ids 0, 1, 2... (the lowest free one)
//   WASD / arrows    the joystick vector (as does a controller's left stick)
//   right button or  look: while held, the look field is pressed with the
//   Space held       mouse pointer and moved by the mouse's relative motion
//                    (relative mouse mode on), so the field's per-frame
//                    delta is the mouse's motion in pixels; a controller's
//                    right stick looks the same way
//   Escape           what a phone's back button does, one step per press:
//                    closes the simulated ad card (AdMob's Close, the second
//                    network's Skip) or dismisses the rating dialog (Later);
//                    else taps the settings dialog's Close, else the pause
//                    dialog's Resume, else the pause button (when active)
//   Start            toggles the pause dialog: taps its Resume button while
//                    it is up, else the pause button (when it is active), so
//                    both go through the same Pause / Resume a tap does
//   E / A (South)    taps the hand control, when it is active
//
// Every pointer event goes to `overlay` first (control_input.h).
//
// Positions are screen pixels, origin bottom-left, on a screen the size of
// the window's drawable (`windowWidthPx` x `windowHeightPx`).
#include <SDL.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/desktop/control_input.h"
#include "app/desktop/input_mapping.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"

namespace morva {

class DesktopInput : public ControlInput {
 public:
  // Look speed of a controller's right stick at full throw, in pixels per
  // second on a 1080-pixel-high screen (scaled with the screen height).
  static constexpr float kStickLookPixelsPerSecond = 900;

  DesktopInput(Engine& engine, std::function<bool(const PointerEvent&)> overlay);
  ~DesktopInput() override;
  DesktopInput(const DesktopInput&) = delete;
  DesktopInput& operator=(const DesktopInput&) = delete;

  // One SDL event from the window loop. Other event types are ignored.
  void HandleEvent(const SDL_Event& event, int windowWidthPx, int windowHeightPx);
  // Once per frame, before the engine's frame: sets the joystick vector
  // from the keys and the controller, and moves the stick look.
  void BeginFrame(float realDeltaSeconds);

  // `setRelativeMouse` (control_input.h) defaults to SDL's relative mouse
  // mode when SDL's video is up, else does nothing.

 private:
  void HandleMouse(const SDL_Event& event);
  void HandleFinger(const SDL_Event& event);
  void HandleKey(const SDL_Event& event);
  void HandleController(const SDL_Event& event);
  bool LookWanted() const override;
  Vec2 MovementVector() const;
  Vec2 PixelsPerUnit(uint32_t windowId) const;
  Vec2 ToScreen(Vec2 window, uint32_t windowId) const;

  desktop::FingerIds fingers_;
  Vec2 screen_{1, 1};
  SDL_GameController* controller_ = nullptr;
  int32_t controllerId_ = -1;
  int16_t axes_[4] = {0, 0, 0, 0};  // left x, left y, right x, right y
  bool initedControllers_ = false;
};

}  // namespace morva
