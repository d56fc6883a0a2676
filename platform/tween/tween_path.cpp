/*
 * Describes the component's two fields and works out its points, preferring explicit nodes to
 * child objects.
 */
#include "platform/tween/tween_path.h"

namespace morva {

MORVA_DEFINE_COMPONENT(TweenPath)

void TweenPath::Describe(TypeBuilder<TweenPath>& t) {
  t.Field("pathName", &TweenPath::pathName).Field("nodes", &TweenPath::nodes);
}

std::vector<Vec3> TweenPath::Points() const {
  if (!nodes.empty()) return nodes;
  std::vector<Vec3> out;
  out.reserve(gameObject().childCount());
  // Children already marked for destruction are skipped, so their points drop out at once.
  for (const auto& child : gameObject().children())
    if (!child->destroyPending()) out.push_back(child->transform().position());
  return out;
}

}  // namespace morva
