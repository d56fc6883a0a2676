/*
 * Turns a held pointer into a stick vector and moves a knob to match. Down and up only record
 * which pointer holds the stick; Direction reads that pointer's position afresh on each call, and
 * Update uses the same result to place the knob. The vector is worked out in screen pixels, while
 * the knob is placed in layout units.
 */
#include "platform/ui/joystick.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/reflect/builder.h"
#include "platform/ui/rect_transform.h"

namespace morva {

MORVA_DEFINE_COMPONENT(Joystick)

void Joystick::Describe(TypeBuilder<Joystick>& t) {
  t.Field("background", &Joystick::background)
      .Field("handle", &Joystick::handle)
      .Field("handleRange", &Joystick::handleRange)
      .Field("held", &Joystick::held_);
}

// One flag serves both messages, so after the first of them neither is logged again for this
// joystick.
void Joystick::WarnOnce(const std::string& line) const {
  if (warned_) return;
  warned_ = true;
  Log("Joystick " + gameObject().path() + ": " + line);
}

void Joystick::SetExternalInput(Vec2 v) {
  // Cleared before the length is taken: an infinite part would make 1 / len zero and the product
  // NaN.
  if (!std::isfinite(v.x)) v.x = 0;
  if (!std::isfinite(v.y)) v.y = 0;
  const float len = v.Length();
  external_ = len > 1 ? v * (1 / len) : v;
}

Vec2 Joystick::Direction() const {
  if (!held_) return external_;
  Engine& e = engine();
  const Input* input = e.Service<Input>();
  const PointerRouter* router = e.Service<PointerRouter>();
  if (!input || !router) {
    WarnOnce("needs the Input and PointerRouter services; reading (0, 0)");
    return {};
  }
  Vec2 at;
  if (pointer_ < 0) {
    at = input->mousePosition();
  } else {
    const auto& touches = input->touches();
    auto it =
        std::find_if(touches.begin(), touches.end(), [&](const Touch& t) { return t.fingerId == pointer_; });
    if (it == touches.end()) return {};
    at = it->position;
  }
  const GameObject* bg = background.Get();
  if (!bg) bg = &gameObject();
  std::optional<Rect> r = router->ScreenRectOf(*bg);
  if (!r || r->width <= 0) {
    WarnOnce("the background has no rectangle of positive width; reading (0, 0)");
    return {};
  }
  const float radius = r->width / 2;
  // With a background 200 pixels wide centred at (300, 300), a pointer at (450, 300) gives (1.5,
  // 0), clamped to (1, 0).
  Vec2 v = (at - Vec2{r->x + r->width / 2, r->y + r->height / 2}) * (1 / radius);
  const float len = v.Length();
  return len > 1 ? v * (1 / len) : v;
}

void Joystick::OnPointerDown(const PointerEventData& e) {
  if (held_) return;
  held_ = true;
  pointer_ = e.pointerId;
}

void Joystick::OnPointerUp(const PointerEventData& e) {
  if (held_ && e.pointerId == pointer_) Release();
}

void Joystick::OnDisable() { Release(); }

// pointer_ keeps the last id, so it means something only while held_ is true.
void Joystick::Release() {
  held_ = false;
  if (GameObject* h = handle.Get())
    if (auto* rt = h->GetComponent<RectTransform>()) rt->anchoredPosition = {0, 0, 0};
}

void Joystick::Update() {
  GameObject* h = handle.Get();
  auto* rt = h ? h->GetComponent<RectTransform>() : nullptr;
  const PointerRouter* router = engine().Service<PointerRouter>();
  if (!rt || !router) return;
  const GameObject* bg = background.Get();
  // For a width of 400, handleRange 0.5 and scale 0.8, a full push to the right gives 200 x 0.5 /
  // 0.8 = 125 units.
  std::optional<Rect> r = router->CanvasRectOf(bg ? *bg : gameObject());
  if (!r) return;
  // The knob's position is in the units its frame lays it out in.
  const Vec2 knob = Direction() * (r->width / 2 * handleRange / router->ScaleOf(*h));
  rt->anchoredPosition = {knob.x, knob.y, 0};
}

}  // namespace morva
