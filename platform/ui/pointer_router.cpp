/*
 * Places UI objects on the canvas and hands pointer presses to their components. Place is the base
 * of the geometry: it works down from the canvas through an object's parents, and CanvasRectOf,
 * ScaleOf, ScreenRectOf and HitTest take their answers from it. Rectangles are not cached, so a
 * changed screen size, inset or anchor counts from the next call. Handle, fed by the listener that
 * Install adds, uses HitTest for downs and the pressed_ map for ups.
 */
#include "platform/ui/pointer_router.h"

#include <algorithm>

#include "platform/core/engine.h"
#include "platform/device/device.h"
#include "platform/ui/content_frame.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace morva {

namespace {

// A frame squeezed below this scale overflows rather than vanish.
constexpr float kMinFrameScale = 0.05f;

// A component that is not a Behaviour has no enabled state to check and counts as live.
bool Live(const Component& c) {
  const auto* b = dynamic_cast<const Behaviour*>(&c);
  return !b || b->isActiveAndEnabled();
}

// The first enabled pointer handler on `g`, as its component.
Component* HandlerOn(const GameObject& g) {
  for (auto& c : g.components())
    if (dynamic_cast<PointerHandler*>(c.get()) && Live(*c)) return c.get();
  return nullptr;
}

// Whether a down on `g`'s rectangle stops at `g`.
bool TakesPointer(const GameObject& g) {
  bool hasImage = false;
  for (auto& c : g.components()) {
    if (const auto* image = dynamic_cast<const Image*>(c.get())) {
      hasImage = true;
      if (image->raycastTarget && image->isActiveAndEnabled()) return true;
    }
  }
  // An Image that is disabled or has raycastTarget off still sets hasImage, so a handler beside it
  // does not make the object hittable.
  return !hasImage && HandlerOn(g) != nullptr;
}

}  // namespace

PointerRouter::PointerRouter(Engine& engine) : engine_(engine) {}

// The Input listener holds only a weak handle, so nothing is left to undo
// here (and the Input service may already be gone when the engine closes).
PointerRouter::~PointerRouter() = default;

PointerRouter* PointerRouter::Install(Engine& engine) {
  if (PointerRouter* existing = engine.Service<PointerRouter>()) return existing;
  Input* input = engine.Service<Input>();
  if (!input) {
    engine.log().Write("PointerRouter: no Input service; UI pointer events are not routed");
    return nullptr;
  }
  auto router = std::make_shared<PointerRouter>(engine);
  std::weak_ptr<PointerRouter> weak = router;
  // The router is handed to the engine below; a strong pointer here would let the listener keep it
  // alive as well.
  router->listener_ = input->AddListener([weak](const PointerEvent& e) {
    if (auto r = weak.lock()) r->Handle(e);
  });
  // Read before the move, which empties router.
  PointerRouter* raw = router.get();
  engine.Provide<PointerRouter>(std::move(router));
  return raw;
}

float PointerRouter::UnitsPerPixel() const {
  const Device* device = engine_.Service<Device>();
  int height = device ? device->screen.height : ScreenInfo{}.height;
  if (!device && !warnedNoDevice_) {
    warnedNoDevice_ = true;
    engine_.log().Write("PointerRouter: no Device service; assuming a " + std::to_string(ScreenInfo{}.width) +
                        "x" + std::to_string(ScreenInfo{}.height) + " screen");
  }
  // Keeps the division below finite when the device reports no height.
  if (height <= 0) height = ScreenInfo{}.height;
  return RectTransform::kCanvasHeight / static_cast<float>(height);
}

Rect PointerRouter::CanvasRect() const {
  const Device* device = engine_.Service<Device>();
  int width = device ? device->screen.width : ScreenInfo{}.width;
  return {0, 0, static_cast<float>(width) * UnitsPerPixel(), RectTransform::kCanvasHeight};
}

// Recurses up until a parent is missing or has no RectTransform, starts there from the whole
// canvas, and applies each object's layout on the way back.
std::optional<PointerRouter::Placement> PointerRouter::Place(const GameObject& object) const {
  const auto* rt = object.GetComponent<RectTransform>();
  if (!rt) return std::nullopt;
  std::optional<Placement> parent;
  if (const GameObject* p = object.parent()) parent = Place(*p);
  if (!parent) {
    const Rect canvas = CanvasRect();
    parent = Placement{canvas, canvas, {0, 0}, 1};
  }
  Placement at = *parent;
  if (const auto* frame = object.GetComponent<ContentFrame>()) {
    // The parent's rectangle cut off at the inset, in canvas units; the
    // frame's units are canvas units divided by the scale.
    const Rect& p = parent->canvas;
    // On a 1080 x 2400 screen a pixel is 0.8 units, so an inset of 150 pixels puts the line at
    // 1800. A full-canvas parent then leaves 1800 units; with a designHeight of 2000 the scale is
    // 0.9 and the local area 960 x 2000.
    const float line = RectTransform::kCanvasHeight - topInsetPixels_ * UnitsPerPixel();
    const float height = std::max(0.0f, std::min(p.y + p.height, line) - p.y);
    float scale = 1;
    if (frame->designHeight > 0 && height < frame->designHeight)
      scale = std::max(kMinFrameScale, height / frame->designHeight);
    at.origin = {p.x, p.y};
    // Replaces the scale of an outer frame instead of multiplying by it, since p is already in
    // canvas units.
    at.scale = scale;
    at.local = {0, 0, p.width / scale, height / scale};
  }
  const Rect r = rt->RectIn(at.local);
  at.local = r;
  at.canvas = {at.origin.x + r.x * at.scale, at.origin.y + r.y * at.scale, r.width * at.scale,
               r.height * at.scale};
  return at;
}

std::optional<Rect> PointerRouter::CanvasRectOf(const GameObject& object) const {
  std::optional<Placement> at = Place(object);
  if (!at) return std::nullopt;
  return at->canvas;
}

float PointerRouter::ScaleOf(const GameObject& object) const {
  std::optional<Placement> at = Place(object);
  return at ? at->scale : 1;
}

std::optional<Rect> PointerRouter::ScreenRectOf(const GameObject& object) const {
  std::optional<Rect> r = CanvasRectOf(object);
  if (!r) return std::nullopt;
  const float k = 1.0f / UnitsPerPixel();
  return Rect{r->x * k, r->y * k, r->width * k, r->height * k};
}

GameObject* PointerRouter::HitTest(Vec2 pixels) const {
  const Vec2 p = ScreenToCanvas(pixels);
  GameObject* hit = nullptr;
  for (Component* c : engine_.FindComponents(RectTransform::StaticType(), false)) {
    GameObject& g = c->gameObject();
    if (g.destroyPending() || !TakesPointer(g)) continue;
    std::optional<Rect> r = CanvasRectOf(g);
    // No early exit: a later match overwrites an earlier one, so the last in the search order
    // wins.
    if (r && r->Contains(p)) hit = &g;
  }
  return hit;
}

Component* PointerRouter::PressedBy(int id) const {
  auto it = pressed_.find(id);
  return it == pressed_.end() ? nullptr : it->second.Get();
}

void PointerRouter::Handle(const PointerEvent& event) {
  const PointerEventData data{event.id, event.position};
  auto deliverUp = [&] {
    auto it = pressed_.find(event.id);
    if (it == pressed_.end()) return;
    Component* target = it->second.Get();
    // Erased before the call, so a handler that feeds in another event for this pointer cannot get
    // the same up twice.
    pressed_.erase(it);
    if (auto* h = dynamic_cast<PointerHandler*>(target))
      engine_.Guard(target, "OnPointerUp", [&] { h->OnPointerUp(data); });
  };
  switch (event.phase) {
    case PointerPhase::Move:
      return;
    case PointerPhase::Up:
      deliverUp();
      return;
    case PointerPhase::Down: {
      deliverUp();
      Component* target = nullptr;
      for (GameObject* g = HitTest(event.position); g && !target; g = g->parent()) target = HandlerOn(*g);
      if (!target) return;
      // Stored before the call, so PressedBy already names the target while OnPointerDown runs.
      pressed_[event.id] = target;
      auto* h = dynamic_cast<PointerHandler*>(target);
      engine_.Guard(target, "OnPointerDown", [&] { h->OnPointerDown(data); });
      return;
    }
  }
}

}  // namespace morva
