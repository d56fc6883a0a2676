/*
 * Computes a UI object's rectangle from its anchors, pivot, size and offset, in the units of the
 * parent rectangle passed in.
 */
#include "platform/ui/rect_transform.h"

#include "platform/reflect/builder.h"

namespace morva {

MORVA_DEFINE_COMPONENT(RectTransform)

void RectTransform::Describe(TypeBuilder<RectTransform>& t) {
  t.Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("sizeDelta", &RectTransform::sizeDelta)
      .Field("anchoredPosition", &RectTransform::anchoredPosition);
}

Rect RectTransform::RectIn(const Rect& parent) const {
  float minX = parent.x + parent.width * anchorMin.x, maxX = parent.x + parent.width * anchorMax.x;
  float minY = parent.y + parent.height * anchorMin.y, maxY = parent.y + parent.height * anchorMax.y;
  // With equal anchors sizeDelta is the whole size. In a parent 1080 wide at x 0, the default
  // fields give w = 100, px = 540 and a left edge of 490.
  float w = (maxX - minX) + sizeDelta.x, h = (maxY - minY) + sizeDelta.y;
  // The anchor reference point is where the pivot would sit with no offset.
  float refX = minX + (maxX - minX) * pivot.x, refY = minY + (maxY - minY) * pivot.y;
  float px = refX + anchoredPosition.x, py = refY + anchoredPosition.y;
  return {px - w * pivot.x, py - h * pivot.y, w, h};
}

}  // namespace morva
