#pragma once
// Pointer and touch input. Raw events (from the window, a touch screen or
// the driver) are queued as they arrive and applied at the start of the
// next frame, before any hook runs, so every hook of a frame sees the same
// touches. Ids 0 and up are fingers; negative ids are the mouse.
// Positions are screen pixels with the origin at the bottom left.
#include <functional>
#include <vector>

#include "platform/core/math.h"

namespace morva {

enum class PointerPhase { Down, Move, Up };

struct PointerEvent {
  PointerPhase phase;
  int id;
  Vec2 position;
};

enum class TouchPhase { Began, Moved, Stationary, Ended };

struct Touch {
  int fingerId = 0;
  Vec2 position;
  Vec2 deltaPosition;  // since the previous frame
  TouchPhase phase = TouchPhase::Began;
};

class Input {
 public:
  // Queues an event for the next frame. Safe to call between frames only
  // (the window and the driver run on the main thread).
  void Post(PointerEvent event) {
    if (observer_) observer_(event);
    queue_.push_back(event);
  }
  // Sees every event posted (a session's recorder keeps them).
  void SetPostObserver(std::function<void(const PointerEvent&)> observer) { observer_ = std::move(observer); }

  // Applies queued events: finished touches go, moved ones update their
  // delta, and each event is handed to the listeners (UI routing) in order.
  void BeginFrame();

  // Fingers on the screen this frame (not the mouse).
  const std::vector<Touch>& touches() const { return touches_; }
  int touchCount() const { return static_cast<int>(touches_.size()); }
  // The mouse: its position and whether its button is held.
  Vec2 mousePosition() const { return mousePosition_; }
  bool mouseHeld() const { return mouseHeld_; }
  bool mouseUpThisFrame() const { return mouseUp_; }

  // Listeners receive every event as it is applied.
  int AddListener(std::function<void(const PointerEvent&)> listener);
  void RemoveListener(int id);

 private:
  std::vector<PointerEvent> queue_;
  std::function<void(const PointerEvent&)> observer_;
  std::vector<Touch> touches_;
  Vec2 mousePosition_;
  bool mouseHeld_ = false, mouseUp_ = false;
  struct Listener {
    int id;
    std::function<void(const PointerEvent&)> fn;
  };
  std::vector<Listener> listeners_;
  int nextListener_ = 1;
};

}  // namespace morva
