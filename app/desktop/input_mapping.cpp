/*
 * Converts raw device values to screen pixels and to vectors no longer than 1, and gives fingers
 * small pointer ids. The conversions keep no state; FingerIds does, and an id stays with its
 * finger from Acquire to Release.
 */
#include "app/desktop/input_mapping.h"

#include <algorithm>
#include <cmath>

namespace morva::desktop {

int FingerIds::Acquire(int64_t finger) {
  if (std::optional<int> known = Find(finger)) return *known;
  auto free = std::find(slots_.begin(), slots_.end(), std::nullopt);
  if (free == slots_.end()) {
    slots_.push_back(finger);
    return static_cast<int>(slots_.size() - 1);
  }
  *free = finger;
  return static_cast<int>(free - slots_.begin());
}

std::optional<int> FingerIds::Find(int64_t finger) const {
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i] == finger) return static_cast<int>(i);
  return std::nullopt;
}

std::optional<int> FingerIds::Release(int64_t finger) {
  std::optional<int> id = Find(finger);
  if (!id) return std::nullopt;
  // Later slots don't shift, so fingers still down keep their ids: with 0, 1 and 2 down, releasing
  // 1 leaves a gap for the next new finger. Only empty slots at the end are dropped.
  slots_[static_cast<size_t>(*id)].reset();
  while (!slots_.empty() && !slots_.back()) slots_.pop_back();
  return id;
}

size_t FingerIds::size() const {
  return static_cast<size_t>(
      std::count_if(slots_.begin(), slots_.end(), [](const auto& s) { return s.has_value(); }));
}

Vec2 KeysToVector(bool up, bool down, bool left, bool right) {
  Vec2 v{static_cast<float>(right) - static_cast<float>(left),
         static_cast<float>(up) - static_cast<float>(down)};
  const float len = v.Length();
  // Up and right give (1, 1), cut to about (0.71, 0.71), so diagonals are no faster.
  return len > 1 ? v * (1 / len) : v;
}

Vec2 StickToVector(int16_t axisX, int16_t axisY, float deadZone) {
  // -32768 / 32767 falls just below -1, hence the clamp.
  auto unit = [](int16_t a) { return std::max(-1.0f, static_cast<float>(a) / 32767.0f); };
  Vec2 v{unit(axisX), -unit(axisY)};
  const float len = v.Length();
  deadZone = Clamp(deadZone, 0, 0.95f);
  if (len <= deadZone) return {};
  // Rescaled so motion starts from zero at the dead zone's edge: with a dead zone of 0.2, a throw
  // of 0.6 gives 0.5.
  const float scaled = std::min(1.0f, (len - deadZone) / (1 - deadZone));
  return v * (scaled / len);
}

Vec2 WindowToScreen(Vec2 window, Vec2 pixelsPerUnit, float screenHeightPx) {
  return {window.x * pixelsPerUnit.x, screenHeightPx - window.y * pixelsPerUnit.y};
}

Vec2 FingerToScreen(float normX, float normY, float screenWidthPx, float screenHeightPx) {
  return {normX * screenWidthPx, (1 - normY) * screenHeightPx};
}

}  // namespace morva::desktop
