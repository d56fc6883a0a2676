/*
 * Walks the objects that have a RectTransform and appends rectangles and text boxes to the draw
 * list. The pointer router supplies the presses, the screen rectangles and the scales, so drawing
 * and hit-testing share one layout. An object's Button adds no item itself; it only changes the
 * shade and alpha of the image and text beside it.
 */
#include "platform/render/ui_draw.h"

#include <algorithm>
#include <unordered_set>

#include "platform/core/engine.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"
#include "platform/ui/pointer_router.h"
#include "platform/ui/rect_transform.h"

namespace morva {

namespace {

// Pointer ids that can hold a press: the mouse (negative) and the first
// fingers of a touch screen.
constexpr int kFirstPointerId = -3;
// Both ends are included, so 19 ids are asked; a press held by an id outside them does not darken
// its button.
constexpr int kLastPointerId = 15;

// The first active and enabled T in component order, or null; a disabled one is passed over in
// favour of a later one.
template <class T>
const T* Enabled(const GameObject& g) {
  for (auto& c : g.components())
    if (const auto* t = dynamic_cast<const T*>(c.get()); t && t->isActiveAndEnabled()) return t;
  return nullptr;
}

// Alpha is left alone, so darkening a pressed button does not make it see-through.
Color Shade(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

}  // namespace

void BuildUiDrawList(const Engine& engine, const PointerRouter& router, DrawList& list) {
  std::unordered_set<const Component*> pressed;
  for (int id = kFirstPointerId; id <= kLastPointerId; ++id)
    if (const Component* c = router.PressedBy(id)) pressed.insert(c);
  const float pixelsPerUnit = 1.0f / router.UnitsPerPixel();

  for (Component* c : engine.FindComponents(RectTransform::StaticType(), false)) {
    const GameObject& g = c->gameObject();
    if (!g.activeInHierarchy() || g.destroyPending()) continue;
    const Image* image = Enabled<Image>(g);
    const Text* text = Enabled<Text>(g);
    if (!image && !text) continue;
    std::optional<Rect> rect = router.ScreenRectOf(g);
    if (!rect || rect->width <= 0 || rect->height <= 0) continue;

    float shade = 1, alpha = 1;
    if (const Button* button = Enabled<Button>(g)) {
      if (pressed.count(button)) shade = kPressedShade;
      if (!button->interactable) alpha = kDisabledAlpha;
    }
    if (image) {
      // A fill of 0 drops only the rectangle; the object's text is still added below.
      float fill = Clamp01(image->fillAmount);
      if (fill > 0 && image->color.a > 0) {
        DrawRect r;
        r.rect = *rect;
        r.color = Shade(image->color, shade);
        r.color.a *= alpha;
        r.sprite = image->sprite;
        if (image->picture && image->picture->texture && !image->picture->texture->empty())
          r.picture = image->picture->texture;
        r.fillAmount = fill;
        list.Add(std::move(r));
      }
    }
    if (text && !text->text.empty() && text->color.a > 0) {
      DrawText t;
      t.rect = *rect;
      t.text = text->text;
      // With 0.5 units per pixel, a font size of 24 on an object scaled 1.5 gives 24 x 2 x 1.5 =
      // 72 pixels.
      t.sizePx = static_cast<float>(std::max(1, text->fontSize)) * pixelsPerUnit * router.ScaleOf(g);
      t.color = Shade(text->color, shade);
      t.color.a *= alpha;
      t.alignment = text->alignment;
      list.Add(std::move(t));
    }
  }
}

}  // namespace morva
