#pragma once
// The look field of the on-screen controls: turns a drag over its rectangle
// into a per-frame look delta in screen pixels.
//
// Pointer down (from the PointerRouter): `Pressed` is set and the pointer's
// id and screen position are kept in `PressPointerId` and `PointerOld`.
// Pointer up: `Pressed` is cleared; the id and the old position stay. Since
// the router hands each pointer's up to whatever received its down, lifting
// any finger that pressed the field frees it, even while another finger
// still touches it.
//
// Every frame: while free, `TouchDist` is (0, 0). While held, the current
// position is the touch at index `PressPointerId` of the Input service's
// touch list (the id is used directly as an index) when that index is in
// range, otherwise the mouse position; `TouchDist` is that position minus
// `PointerOld`, and `PointerOld` becomes that position. Raw pixels, no
// scaling by frame time.
#include "platform/core/behaviour.h"
#include "platform/ui/pointer_router.h"

namespace morva {

class FixedTouchField : public Behaviour, public PointerHandler {
  MORVA_COMPONENT(FixedTouchField, Behaviour)
 public:
  Vec2 TouchDist;   // look delta of this frame (pixels, x right, y up)
  Vec2 PointerOld;  // pointer position at the previous frame or the press
  bool Pressed = false;

  int pressPointerId() const { return PressPointerId; }

  void OnPointerDown(const PointerEventData& e) override;
  void OnPointerUp(const PointerEventData& e) override;

 protected:
  void Update() override;

 private:
  int PressPointerId = 0;
};

}  // namespace morva
