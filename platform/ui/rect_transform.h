#pragma once
// Screen-space layout of a UI object on a canvas that is 1920 units high
// (its width follows the screen's aspect). The rectangle sits between its
// anchors (fractions of the parent's rectangle), offset by
// `anchoredPosition` from the anchor point and grown by `sizeDelta`, with
// `pivot` as the point of the rectangle that the position places.
#include "platform/core/behaviour.h"

namespace morva {

class RectTransform : public Component {
  MORVA_COMPONENT(RectTransform, Component)
 public:
  static constexpr float kCanvasHeight = 1920;

  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 sizeDelta{100, 100};
  Vec3 anchoredPosition{0, 0, 0};

  // The rectangle in canvas units inside a parent rectangle.
  Rect RectIn(const Rect& parent) const;
};

}  // namespace morva
