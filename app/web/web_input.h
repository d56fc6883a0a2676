#pragma once
// The page's touch screen, mouse and keyboard, fed into the same inputs the
// desktop window feeds (app/desktop/desktop_input.h): pointer events for the
// Input service and the on-screen joystick's external input vector.
//
//   fingers          ids 0, 1, 2... (the lowest free one), several at once:
//                    a finger on the joystick and one on the look field
//   mouse            the pointer with id -1 (left button down, motion, up)
//   WASD / arrows    the joystick vector
//   right button or  look: while held, the look field is pressed with the
//   Space held       mouse pointer and moved by the mouse's own motion
//                    (movementX/Y), so the field's per-frame delta is the
//                    mouse's motion in pixels
//   Escape           the phone's back button, one step per press: closes the
//                    simulated ad card or the rating dialog, else the
//                    settings dialog, else taps Resume or the pause button
//   E                taps the hand control, when it is active
//
// The browser's callbacks (emscripten's html5 ones, on "#canvas", or on the
// document while the page has no canvas) only queue what they see; the
// queue is taken in by `TakeIn`, once before each frame, so a frame never
// sees half of a browser event. Positions are the page's CSS pixels times
// devicePixelRatio: the game's screen pixels, origin bottom-left.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/desktop/control_input.h"
#include "app/desktop/input_mapping.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"

namespace morva {

class WebInput : public ControlInput {
 public:
  // One thing the page reported, already in screen pixels.
  struct PageEvent {
    enum class Kind { TouchDown, TouchMove, TouchUp, MouseDown, MouseUp, MouseMove, Key, Blur };
    Kind kind = Kind::Blur;
    int64_t touch = 0;  // the browser's touch identifier
    int button = 0;     // the mouse button (0 left, 2 right)
    Vec2 at;            // screen pixels, origin bottom-left
    Vec2 motion;        // the mouse's motion, screen pixels, y up
    std::string code;   // KeyboardEvent.code, e.g. "KeyW"
    bool down = false;  // a key's down (false: up)
    bool repeat = false;
  };

  // `overlay` sees every pointer event first (control_input.h).
  explicit WebInput(Engine& engine, std::function<bool(const PointerEvent&)> overlay = {});
  ~WebInput() override;
  WebInput(const WebInput&) = delete;
  WebInput& operator=(const WebInput&) = delete;

  // Registers the browser's callbacks: touches and the mouse on "#canvas"
  // (the document when there is none), keys and the loss of focus on the
  // window. Again after a canvas appears moves them there.
  void Attach();
  void Detach();

  // Queues one event for the next `TakeIn` (the callbacks' way in).
  void Queue(PageEvent event);
  // Once before each frame: applies the queued events in order, then sets
  // every joystick's vector from the keys and presses or releases the look
  // field for the holds.
  void TakeIn();
  // Off: queued and later events are dropped and everything held is let go
  // (the driver's `window_input`); on by default, the page being the game.
  void SetEnabled(bool on);
  bool enabled() const { return enabled_; }

 private:
  void Apply(const PageEvent& event);
  void HandleKey(const std::string& code, bool down, bool repeat);

  std::vector<PageEvent> queue_;
  bool enabled_ = true;
  const char* target_ = nullptr;  // where the pointer callbacks are registered
  desktop::FingerIds fingers_;
  std::map<int, Vec2> fingerAt_;  // where each finger down now was last
};

}  // namespace morva
