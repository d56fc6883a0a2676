#pragma once
// The window-free half of the desktop's and the page's input
// (desktop_input.h, app/web/web_input.h): the pointer events they send,
// the overlay seeing each one first, and what the keys do to the game's
// on-screen controls (taps on them, the back key's one step a press, the
// look hold pressing the look field, the joystick vector).
//
// Every pointer event goes to `overlay` first (the simulated SDKs drawn on
// screen). When it takes a down (returns true), the game sees neither that
// down nor the same pointer's moves and up. The up of a pointer whose down
// reached the game always reaches the game.
#include <functional>
#include <map>

#include "platform/core/engine.h"
#include "platform/core/math.h"
#include "platform/input/input.h"

namespace morva {

class ControlInput {
 public:
  // Object paths of the GamePlay controls the keys stand in for.
  static constexpr const char* kLookField = "/Canvas/controlls/TouchField";
  static constexpr const char* kPauseButton = "/Canvas/controlls/PauseButton";
  static constexpr const char* kResumeButton = "/Canvas/PauseDialog/Box/Resume";
  static constexpr const char* kHandControl = "/Canvas/controlls/Hand";
  // The main menu's settings dialog, closed by Escape.
  static constexpr const char* kSettingsClose = "/Canvas/SettingsDialog/Box/Close";
  // The mouse's pointer id (the look also presses with it: the look field
  // reads the mouse position for negative ids).
  static constexpr int kMouseId = -1;
  // The pointer id of the taps that keys and controller buttons make: far
  // above any real finger's id, so it never clashes with one.
  static constexpr int kTapId = 1000;

  ControlInput(const ControlInput&) = delete;
  ControlInput& operator=(const ControlInput&) = delete;

  // Whether a look hold is pressing the look field now.
  bool looking() const { return look_.active; }
  // Told when the look starts (true) and ends pressing the field: the
  // desktop turns its relative mouse mode on and off; may be empty.
  std::function<void(bool on)> setRelativeMouse;

 protected:
  enum class MouseOwner { None, Button, Look };

  ControlInput(Engine& engine, std::function<bool(const PointerEvent&)> overlay);
  virtual ~ControlInput() = default;

  void Emit(PointerEvent event);
  // Taps the control at `path`; false when it is not on screen.
  bool Tap(const char* path);
  // The pause dialog covers the pause button while it is up: its Resume is
  // the button a player taps then.
  void TogglePause();
  // Escape: the topmost of the overlay's card or rating dialog, the
  // settings dialog and the pause dialog closes; with none of them up, the
  // game pauses.
  void Back();
  // The left mouse button (the pointer kMouseId), unless the look holds it.
  void MouseButton(bool down, Vec2 at);
  // Presses or lets go of the look field as the holds say.
  void UpdateLook();
  // Lets go of every key, hold and the mouse button.
  void ReleaseAll();
  // Every joystick, shown or not, so one that appears starts from the keys.
  void SetJoysticks(Vec2 move);
  // The holds that want the look; the desktop adds a controller's stick.
  virtual bool LookWanted() const { return look_.button || look_.space; }

  Engine& engine_;
  Vec2 mouse_;  // last real mouse position, screen pixels
  MouseOwner mouseOwner_ = MouseOwner::None;
  struct Look {
    bool button = false, space = false;  // the holds
    bool active = false;                 // pressing the look field
    Vec2 at;                             // where the virtual pointer is
  } look_;
  struct Keys {
    bool up = false, down = false, left = false, right = false;
  } keys_;

 private:
  void StartLook();
  void EndLook();

  std::function<bool(const PointerEvent&)> overlay_;
  // Pointers whose down the overlay took (true) or the game got (false).
  std::map<int, bool> downs_;
};

}  // namespace morva
