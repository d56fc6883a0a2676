/*
 * Measures how far a held pointer moved since the last frame. The two pointer handlers only record
 * state; Update does the measuring and moves the reference point along.
 */
#include "game/flow/fixed_touch_field.h"

#include "imports/imports.h"
#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/reflect/builder.h"

namespace morva {

MORVA_DEFINE_COMPONENT(FixedTouchField)

void FixedTouchField::Describe(TypeBuilder<FixedTouchField>& t) {
  t.Field("TouchDist", &FixedTouchField::TouchDist)
      .Field("PointerOld", &FixedTouchField::PointerOld)
      .Field("PressPointerId", &FixedTouchField::PressPointerId)
      .Field("Pressed", &FixedTouchField::Pressed);
}

void FixedTouchField::OnPointerDown(const PointerEventData& e) {
  Pressed = true;
  PressPointerId = e.pointerId;
  // Without this, the first delta would be measured from where the previous drag ended. Pressed at
  // (100, 50) and found at (104, 47), the pointer gives (4, -3).
  PointerOld = e.position;
}

void FixedTouchField::OnPointerUp(const PointerEventData&) { Pressed = false; }

void FixedTouchField::Update() {
  if (!Pressed) {
    TouchDist = {};
    return;
  }
  Imports& in = ImportsOf(*this);
  const Input* input = in.input();
  if (!input) {
    in.Lacks(*this, "FixedTouchField " + gameObject().path(), Part::Input, "the look delta stays (0, 0)");
    // PointerOld is left alone, so the next delta while still held covers the whole gap.
    TouchDist = {};
    return;
  }
  const Vec2 now = PressPointerId >= 0 && PressPointerId < input->touchCount()
                       ? input->touches()[static_cast<size_t>(PressPointerId)].position
                       : input->mousePosition();
  TouchDist = now - PointerOld;
  PointerOld = now;
}

}  // namespace morva
