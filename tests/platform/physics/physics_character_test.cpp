// What a rigidbody first-person controller relies on: an upright capsule
// whose velocity is set every fixed step stops at walls, slides along
// them, does not climb them and is never pushed through.
#include "tests/platform/physics/physics_test_support.h"

namespace morva::physics_test {
namespace {

using PhysicsCharacter = PhysicsTest;

TEST_F(PhysicsCharacter, WalkingIntoAWallStopsAtItAndSlidesAlongIt) {
  struct Case {
    const char* what;
    Vec3 walk;
    float wallThickness;
    float minX, maxX;  // where the capsule ends up along the wall after 3 s
  };
  const Case cases[] = {
      {"head on", {0, 0, 3}, 1.0f, -0.01f, 0.01f},
      {"at an angle: slides", {2, 0, 3}, 1.0f, 3.0f, 6.01f},
      {"running at a thin wall", {0, 0, 25}, 0.2f, -0.01f, 0.01f},
  };
  for (const Case& c : cases) {
    BoxCollider* floor = Floor();
    // The wall's near face is at z = 2.5.
    BoxCollider* wall = Box("Wall", {0, 2, 2.5f + c.wallThickness / 2}, {40, 4, c.wallThickness});
    Rigidbody* player = Body("Player", {0, 1, 0});
    player->mass = 70;
    player->SetFreezeRotation(true);
    player->gameObject().AddComponent<Walker>()->walk = c.walk;
    Run(3.0);

    const Vec3 at = player->transform().position();
    EXPECT_LE(at.z, 2.0f + 0.02f) << c.what;  // the capsule's surface at the wall, not past it
    EXPECT_GT(at.z, 1.9f) << c.what;
    EXPECT_GE(at.x, c.minX) << c.what;
    EXPECT_LE(at.x, c.maxX) << c.what;
    EXPECT_NEAR(at.y, 1.0f, 0.03f) << c.what;  // neither climbing nor sinking
    EXPECT_NEAR(AngleBetween(player->transform().rotation(), Quat::Identity()), 0.0f, 0.01f) << c.what;
    for (GameObject* g : {&floor->gameObject(), &wall->gameObject(), &player->gameObject()})
      engine.Destroy(g);
    engine.Step(0);
  }
}

TEST_F(PhysicsCharacter, TurningTheBodyByItsTransformKeepsItWalking) {
  // The look component turns the body about the vertical axis by writing its
  // rotation each frame; the controller then walks along its new forward.
  Floor();
  Rigidbody* player = Body("Player", {0, 1, 0});
  player->SetFreezeRotation(true);
  auto* walker = player->gameObject().AddComponent<Walker>();
  Run(0.5);
  player->transform().SetEulerAngles({0, 90, 0});
  walker->walk = player->transform().forward() * 2;
  Run(1.0);
  EXPECT_NEAR(player->transform().position().x, 2.0f, 0.1f);
  EXPECT_NEAR(player->transform().eulerAngles().y, 90.0f, 0.01f);
}

TEST_F(PhysicsCharacter, ADoorSwungIntoAStandingPlayerPushesThePlayerAside) {
  Floor();
  Rigidbody* player = Body("Player", {0, 1, 0});
  player->SetFreezeRotation(true);
  Run(3.0);  // long enough for Bullet to put the body to sleep
  BoxCollider* door = Box("Door", {-1.5f, 1, 0}, {1, 2, 1});
  for (int i = 0; i < 30; ++i) {
    door->transform().localPosition.x += 0.04f;  // an animation sliding it toward the player
    engine.Step(0.02);
  }
  EXPECT_GT(player->transform().position().x, door->transform().position().x + 0.95f);
}

}  // namespace
}  // namespace morva::physics_test
