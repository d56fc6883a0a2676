/*
 * Makes designHeight settable from scene data; the scaling it controls is worked out in
 * PointerRouter::Place.
 */
#include "platform/ui/content_frame.h"

#include "platform/reflect/builder.h"

namespace morva {

MORVA_DEFINE_COMPONENT(ContentFrame)

void ContentFrame::Describe(TypeBuilder<ContentFrame>& t) {
  t.Field("designHeight", &ContentFrame::designHeight);
}

}  // namespace morva
