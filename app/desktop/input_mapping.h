#pragma once
// The pure parts of the desktop's input mapping, apart from any window so
// tests can reach them: finger ids, keys and sticks to a movement vector,
// and window coordinates to screen pixels (origin bottom-left).
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/math.h"

namespace morva::desktop {

// Gives each finger on a touch screen a small id, the lowest one not in
// use, for as long as it touches. SDL names fingers by arbitrary 64-bit
// ids; the game's touch ids are small integers (the look field uses an id
// as an index into the touch list).
class FingerIds {
 public:
  // The id of `finger`, allocating the lowest free one for a new finger.
  int Acquire(int64_t finger);
  // The id of a finger that is down, or nothing.
  std::optional<int> Find(int64_t finger) const;
  // Frees the finger's id and returns it (nothing for an unknown finger).
  std::optional<int> Release(int64_t finger);
  void Clear() { slots_.clear(); }
  size_t size() const;

 private:
  std::vector<std::optional<int64_t>> slots_;  // index: the game's id
};

// The movement vector of four direction keys: x to the right, y up (W or
// Up is forward), diagonals clamped to the unit circle, opposite keys
// cancelling.
Vec2 KeysToVector(bool up, bool down, bool left, bool right);

// A controller stick's two axes (SDL's -32768..32767, y growing downwards)
// as a vector with y up, 0 inside the dead zone (a fraction of the full
// throw), rescaled so that the vector grows from 0 at the dead zone's edge
// to 1 at full throw, and clamped to the unit circle.
Vec2 StickToVector(int16_t axisX, int16_t axisY, float deadZone = 0.2f);

// A point in window coordinates (origin top-left, in the window's own
// units) as screen pixels with the origin at the bottom left. `pixelsPerUnit`
// is the drawable's pixels per window unit (2 on a doubled high-density
// display, else 1).
Vec2 WindowToScreen(Vec2 window, Vec2 pixelsPerUnit, float screenHeightPx);

// A touch point in SDL's normalised coordinates (0..1, origin top-left) as
// screen pixels with the origin at the bottom left.
Vec2 FingerToScreen(float normX, float normY, float screenWidthPx, float screenHeightPx);

}  // namespace morva::desktop
