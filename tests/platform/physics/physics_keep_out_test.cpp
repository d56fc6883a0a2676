// A dynamic body that code walks by its transform, as a scripted enemy is
// walked: with gravity off and height and rotation frozen it goes exactly
// where it is put on open floor, and static and kinematic colliders (walls,
// a closed door's leaf, a door swung by its animation) push it back out
// instead of letting it through; a long move is a teleport, put down where
// it lands.
#include <cmath>

#include "tests/platform/physics/physics_test_support.h"

namespace morva::physics_test {
namespace {

constexpr float kRadius = 0.3f;

// Moves its object by `step` along the world x axis every frame, through the
// transform, and turns it a little: what the enemy's patrol does.
class TransformWalker : public Behaviour {
  MORVA_COMPONENT(TransformWalker, Behaviour)
 public:
  Vec3 step;
  float turn = 0;  // degrees a frame

 protected:
  void Update() override {
    transform().SetPosition(transform().position() + step);
    if (turn != 0) transform().SetRotation(Quat::Euler({0, turn, 0}) * transform().rotation());
  }
};
MORVA_DEFINE_COMPONENT(TransformWalker)
void TransformWalker::Describe(TypeBuilder<TransformWalker>&) {}

class PhysicsKeepOutFixture : public PhysicsTest {
 protected:
  // A figure standing on the floor: its capsule clears the floor by 0.1 m.
  Rigidbody* Figure(Vec3 at) {
    GameObject* g = engine.CreateObject("Figure");
    g->transform().localPosition = at;
    auto* capsule = g->AddComponent<CapsuleCollider>();
    capsule->radius = kRadius;
    capsule->height = 1.9f;
    capsule->center = {0, 1.05f, 0};
    auto* body = g->AddComponent<Rigidbody>();
    body->useGravity = false;
    body->drag = 1000;
    body->constraints = Rigidbody::kFreezePositionY | Rigidbody::kFreezeRotation;
    return body;
  }
};

TEST_F(PhysicsKeepOutFixture, WallsAndClosedDoorsHoldAFigureWalkedByItsTransform) {
  struct Case {
    const char* what;
    float thickness;  // of what stands across her way, its near face at x = 3
    Vec3 step;        // per frame
    bool animated;    // moved once by code, as a door's animation moves it: kinematic from then on
  };
  const Case cases[] = {
      {"a wall, at a walk", 1.0f, {0.025f, 0, 0}, false},
      {"a wall, at the chase step", 1.0f, {0.03f, 0, 0}, false},
      {"a door leaf, at a walk", 0.08f, {0.025f, 0, 0}, false},
      {"a door leaf, a frame of a third of a second", 0.08f, {0.5f, 0, 0}, false},
      {"a door leaf swung by its animation", 0.08f, {0.025f, 0, 0}, true},
      {"a wall, walked into at an angle: slides along it", 1.0f, {0.02f, 0, 0.02f}, false},
  };
  for (const Case& c : cases) {
    BoxCollider* floor = Floor();
    BoxCollider* wall = Box("Wall", {3 + c.thickness / 2, 1.1f, 0}, {c.thickness, 2.2f, 40});
    if (c.animated) {
      wall->transform().localPosition.y += 0.001f;  // becomes kinematic, as a door leaf that has moved
      engine.Step(1.0 / 60);
    }
    Rigidbody* figure = Figure({0, 0, 0});
    figure->gameObject().AddComponent<TransformWalker>()->step = c.step;
    Run(4.0);

    const Vec3 at = figure->transform().position();
    EXPECT_NEAR(at.x, 3 - kRadius, 0.01f) << c.what;  // at the near face, not in it or past it
    EXPECT_EQ(at.y, 0.0f) << c.what;
    EXPECT_NEAR(figure->velocity().Length(), 0.0f, 1e-4f) << c.what;
    if (c.step.z != 0) {
      EXPECT_NEAR(at.z, c.step.z * 240, 0.05f) << c.what;  // the sideways part is kept
    }
    for (GameObject* g : {&floor->gameObject(), &wall->gameObject(), &figure->gameObject()})
      engine.Destroy(g);
    engine.Step(0);
  }
}

TEST_F(PhysicsKeepOutFixture, OnOpenFloorTheFigureGoesExactlyWhereItIsWalked) {
  Floor();
  Rigidbody* figure = Figure({1, 0, 2});
  auto* walker = figure->gameObject().AddComponent<TransformWalker>();
  walker->step = {0.025f, 0, -0.01f};
  walker->turn = 0.5f;
  Vec3 expected = {1, 0, 2};
  for (int frame = 1; frame <= 240; ++frame) {
    engine.Step(1.0 / 60);
    expected = expected + walker->step;
    ASSERT_NEAR(Distance(figure->transform().position(), expected), 0.0f, 1e-4f) << "frame " << frame;
  }
  EXPECT_EQ(figure->transform().position().y, 0.0f);                // no gravity, no sinking into the floor
  EXPECT_NEAR(figure->transform().eulerAngles().y, 120.0f, 0.01f);  // turned only as it was turned
  EXPECT_NEAR(figure->velocity().Length(), 0.0f, 1e-6f);
}

TEST_F(PhysicsKeepOutFixture, TriggersDoNotHoldItAndALongMoveIsATeleport) {
  Floor();
  Box("Zone", {3.5f, 1.1f, 0}, {1, 2.2f, 40})->isTrigger = true;
  Box("Wall", {10.5f, 1.1f, 0}, {1, 2.2f, 40});
  Rigidbody* figure = Figure({0, 0, 0});
  figure->gameObject().AddComponent<TransformWalker>()->step = {0.03f, 0, 0};
  Run(3.0);
  EXPECT_NEAR(figure->transform().position().x, 0.03f * 180, 1e-3f);  // straight through the trigger

  engine.Destroy(figure->gameObject().GetComponent<TransformWalker>());
  engine.Step(0);
  figure->transform().SetPosition({14, 0, 0});  // beyond the wall at once: put down there
  Run(0.1);
  EXPECT_NEAR(figure->transform().position().x, 14.0f, 1e-4f);
  figure->transform().SetPosition({10.5f, 0, 0.5f});  // into the wall's middle: out by the nearer face
  Run(0.1);
  const float x = figure->transform().position().x;
  EXPECT_TRUE(std::fabs(x - (10 - kRadius)) < 0.01f || std::fabs(x - (11 + kRadius)) < 0.01f) << x;
}

TEST_F(PhysicsKeepOutFixture, HeldWithinTheFrameEvenWithoutAStep) {
  // At time scale 0 no step runs, but the enemy's pursuit step still moves
  // her each frame; a query takes the move in at once, and the frame itself
  // before it ends.
  Floor();
  Box("Wall", {3.5f, 1.1f, 0}, {1, 2.2f, 40});
  Rigidbody* figure = Figure({2.5f, 0, 0});
  auto* walker = figure->gameObject().AddComponent<TransformWalker>();
  walker->step = {0.03f, 0, 0};
  engine.time().SetTimeScale(0);
  for (int i = 0; i < 60; ++i) {
    engine.Step(1.0 / 60);
    ASSERT_LE(figure->transform().position().x, 3 - kRadius + 1e-3f) << "frame " << i;
  }
  walker->SetEnabled(false);
  figure->transform().SetPosition({2.9f, 0, 0});
  physics.Raycast({0, 1, 5}, {0, 0, 1}, 1.0f);
  EXPECT_NEAR(figure->transform().position().x, 3 - kRadius, 0.01f);
}

}  // namespace
}  // namespace morva::physics_test
