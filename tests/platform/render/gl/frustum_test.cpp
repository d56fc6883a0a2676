// Which shapes the renderer leaves out: a sphere is drawn when any of it is
// inside the camera's view volume.
#include <gtest/gtest.h>

#include "platform/render/gl/gl_util.h"

namespace morva::gl {
namespace {

TEST(Frustum, SpheresInsideOrTouchingTheViewAreKept) {
  // An eye at the origin looking along +z, 90 degrees high, square, 0.1 .. 50.
  const Frustum f = FrustumOf(Perspective(90, 1, 0.1f, 50) * ViewOf({0, 0, 0}, Quat::Identity()));
  struct Case {
    Vec3 centre;
    float radius;
    bool visible;
  };
  const Case cases[] = {
      {{0, 0, 10}, 1, true},      // straight ahead
      {{0, 0, -10}, 1, false},    // behind the eye
      {{0, 0, 60}, 1, false},     // past the far plane
      {{0, 0, 50.5f}, 1, true},   // reaching back over it
      {{30, 0, 10}, 1, false},    // far off to the right (the edge is at x = z)
      {{11.2f, 0, 10}, 1, true},  // just over the right edge
      {{0, -30, 10}, 1, false},   // below
      {{0, 0, -0.5f}, 1, true},   // around the eye itself
  };
  for (const Case& c : cases)
    EXPECT_EQ(SphereVisible(f, c.centre, c.radius), c.visible)
        << c.centre.x << ", " << c.centre.y << ", " << c.centre.z;
}

TEST(Frustum, FollowsTheEyesTurn) {
  // Turned to face +x: what was ahead is now off to the side.
  const Frustum f =
      FrustumOf(Perspective(60, 16.0f / 9, 0.1f, 50) * ViewOf({0, 1.6f, 0}, Quat::Euler({0, 90, 0})));
  EXPECT_TRUE(SphereVisible(f, {10, 1.6f, 0}, 0.5f));
  EXPECT_FALSE(SphereVisible(f, {0, 1.6f, 10}, 0.5f));
}

}  // namespace
}  // namespace morva::gl
