/*
 * Turns the queued pointer events into one frame's touches and mouse state. Each frame first
 * retires what the last one ended, then replays the queue in arrival order. Listeners hear an
 * event just after its own effect is applied, before later ones are.
 */
#include "platform/input/input.h"

#include <algorithm>

namespace morva {

void Input::BeginFrame() {
  std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended; });
  for (auto& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = {};
  }
  mouseUp_ = false;
  std::vector<PointerEvent> events;
  // Events a listener posts during the loop land in the emptied queue and wait for the next frame.
  events.swap(queue_);
  for (const PointerEvent& e : events) {
    if (e.id < 0) {
      mousePosition_ = e.position;
      if (e.phase == PointerPhase::Down) mouseHeld_ = true;
      if (e.phase == PointerPhase::Up) {
        mouseHeld_ = false;
        mouseUp_ = true;
      }
    } else {
      auto it =
          std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == e.id; });
      if (e.phase == PointerPhase::Down) {
        if (it == touches_.end()) {
          touches_.push_back({e.id, e.position, {}, TouchPhase::Began});
        } else {
          it->deltaPosition = it->deltaPosition + (e.position - it->position);
          it->position = e.position;
        }
      } else if (it != touches_.end()) {
        it->deltaPosition = it->deltaPosition + (e.position - it->position);
        it->position = e.position;
        if (e.phase == PointerPhase::Up)
          it->phase = TouchPhase::Ended;
        else if (it->phase != TouchPhase::Began)
          it->phase = TouchPhase::Moved;
      }
    }
    for (size_t i = 0; i < listeners_.size(); ++i) listeners_[i].fn(e);
  }
}

int Input::AddListener(std::function<void(const PointerEvent&)> listener) {
  listeners_.push_back({nextListener_, std::move(listener)});
  return nextListener_++;
}

void Input::RemoveListener(int id) {
  std::erase_if(listeners_, [id](const Listener& l) { return l.id == id; });
}

}  // namespace morva
