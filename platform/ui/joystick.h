#pragma once
// The on-screen joystick: a UI object whose background rectangle is the
// stick's travel.
//
// A pointer down delivered to it by the PointerRouter (on its own rectangle
// or a child's) starts holding with that pointer; other pointers are ignored
// while one holds it. While held, the holding pointer's current position
// (from the Input service: the touch with that finger id, or the mouse for
// a negative id) gives the input vector:
//   (position - centre of the background's screen rectangle) / radius,
// where the radius is half the background's width in screen pixels,
// clamped to the unit circle. x is to the right, y upwards. The vector is
// (0, 0) while not held; the holding pointer's up (wherever it is), or the
// joystick being disabled, releases it and resets the vector to (0, 0).
// Should the holding finger's touch be missing from the Input service, the
// vector is (0, 0) until it returns.
//
// An external input vector (keys or a game controller on the desktop) can
// be set with SetExternalInput; `Direction()` returns it while no pointer
// holds the stick, so a finger on the stick always wins. It stays until set
// again (the desktop front end sets it every frame).
//
// The vector is computed when read, so readers see the current frame's
// pointer whatever order the per-frame steps run in.
//
// Scene fields:
//   background   the object whose rectangle is the travel; unset: the
//                joystick's own object
//   handle       optional knob, centred on the background by its anchors
//                and pivot; its RectTransform's anchoredPosition is set
//                each frame to the vector x the background's half width
//                (canvas units) x handleRange
//   handleRange  how far the knob travels, as a fraction of the radius
#include "platform/core/behaviour.h"
#include "platform/ui/pointer_router.h"

namespace morva {

class Joystick : public Behaviour, public PointerHandler {
  MORVA_COMPONENT(Joystick, Behaviour)
 public:
  Ref<GameObject> background;
  Ref<GameObject> handle;
  float handleRange = 1;

  // The input vector (length at most 1) and its two parts.
  Vec2 Direction() const;
  float Horizontal() const { return Direction().x; }
  float Vertical() const { return Direction().y; }

  // Sets the vector read while the stick is not held, clamped to the unit
  // circle; a non-finite part counts as 0.
  void SetExternalInput(Vec2 v);
  Vec2 externalInput() const { return external_; }

  bool held() const { return held_; }
  int holdingPointer() const { return pointer_; }

  void OnPointerDown(const PointerEventData& e) override;
  void OnPointerUp(const PointerEventData& e) override;

 protected:
  void Update() override;
  void OnDisable() override;

 private:
  void Release();
  void WarnOnce(const std::string& line) const;

  bool held_ = false;
  int pointer_ = 0;
  Vec2 external_;
  mutable bool warned_ = false;
};

}  // namespace morva
