#pragma once
// A named path for tweens to follow, placed in a scene:
//   { "name": "CorridorPath", "components": [ { "type": "TweenPath",
//       "fields": { "pathName": "corridor", "nodes": [[0,0,0], [4,0,0], [4,0,6]] } } ] }
// The points are world positions: `nodes` when it is not empty, otherwise
// the world positions of the object's direct children, in order (so moving a
// child moves that point). The tween library finds it by name
// (Tweener::Path) while its object is active and the component enabled;
// names compare without regard to case, and of two paths with one name the
// first in the scene is used.
#include <string>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/math.h"
#include "platform/reflect/builder.h"

namespace morva {

class TweenPath : public Behaviour {
  MORVA_COMPONENT(TweenPath, Behaviour)
 public:
  std::string pathName;
  std::vector<Vec3> nodes;

  // The path's points now (see above).
  std::vector<Vec3> Points() const;
};

}  // namespace morva
