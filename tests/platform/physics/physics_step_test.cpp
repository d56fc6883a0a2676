// Stepping: one Bullet step per engine fixed step in game time (none at time
// scale 0), bodies landing on floors, the rigidbody's controls, and shapes
// scaled by their object's lossy scale.
#include <cmath>

#include "tests/platform/physics/physics_test_support.h"

namespace morva::physics_test {
namespace {

using PhysicsStep = PhysicsTest;
using PhysicsBody = PhysicsTest;
using PhysicsScale = PhysicsTest;

// Counts the fixed steps it sees.
class StepCounter : public Behaviour {
  MORVA_COMPONENT(StepCounter, Behaviour)
 public:
  // Read back by the test as the true number of steps run, so the expected distance need not
  // assume how frames divide into fixed steps.
  int steps = 0;

 protected:
  void FixedUpdate() override { ++steps; }
};
MORVA_DEFINE_COMPONENT(StepCounter)
void StepCounter::Describe(TypeBuilder<StepCounter>&) {}

// Checks two links separately: the distance moved equals steps times step length, and that product
// equals the game time elapsed. At time scale 0.5 and a step of 0.02, one real second gives about
// 25 steps, so x is about 0.5.
TEST_F(PhysicsStep, MovesOncePerFixedStepOfGameTime) {
  struct Case {
    float timeScale;
    float fixedDelta;
  };
  for (auto [timeScale, fixedDelta] : {Case{1, 0.02f}, {0.5f, 0.02f}, {1, 0.01f}, {0, 0.02f}}) {
    Rigidbody* body = Body("Drifter", {0, 10, 0});
    body->useGravity = false;
    body->SetVelocity({1, 0, 0});
    auto* counter = body->gameObject().AddComponent<StepCounter>();
    engine.time().SetTimeScale(timeScale);
    engine.time().SetFixedDeltaTime(fixedDelta);
    Run(1.0);

    const float expected = counter->steps * fixedDelta;
    EXPECT_NEAR(body->transform().position().x, expected, 1e-4f) << "time scale " << timeScale;
    // The tolerance of 0.03 leaves room for one step of 0.02 more or less at the end of the run.
    EXPECT_NEAR(expected, timeScale, 0.03f) << "time scale " << timeScale;
    // Holds at time scale 0 as well: a body that never steps still keeps the velocity it was
    // given.
    EXPECT_NEAR(body->velocity().x, 1.0f, 1e-5f);
    engine.Destroy(&body->gameObject());
    engine.Step(0);
  }
}

// The position and velocity are compared exactly, because at time scale 0 no step may touch the
// body. The last part shows that the fall resumes once time runs again.
TEST_F(PhysicsStep, TimeScaleZeroFreezesAFallMidAir) {
  Rigidbody* body = Body("Falling", {0, 10, 0});
  Run(0.5);
  const Vec3 before = body->transform().position();
  const Vec3 speed = body->velocity();
  // Half a second of gravity gives about -4.9, so this bound only makes sure the body is really
  // falling before time stops.
  ASSERT_LT(speed.y, -3.0f);

  engine.time().SetTimeScale(0);
  Run(2.0);
  EXPECT_EQ(body->transform().position(), before);
  EXPECT_EQ(body->velocity(), speed);

  engine.time().SetTimeScale(1);
  Run(0.1);
  EXPECT_LT(body->transform().position().y, before.y);
}

// A unit box rests with its centre 0.5 above the floor's top at y = 0, and a capsule of height 2
// with its centre at 1. Falling 3.5 units takes under 0.9 s, which leaves about two seconds of the
// run for settling.
TEST_F(PhysicsStep, FallingBodiesComeToRestOnTheFloor) {
  Floor();
  struct Case {
    const char* name;
    bool box;
    float restingY;
  };
  float x = -10;
  for (auto [name, box, restingY] : {Case{"Crate", true, 0.5f}, {"Patient", false, 1.0f}}) {
    GameObject* g = engine.CreateObject(name);
    // The increment puts the crate at x = -5 and the capsule at x = 0. Neither is destroyed, so
    // they need separate places on the floor.
    g->transform().localPosition = {x += 5, 4, 0};
    if (box)
      g->AddComponent<BoxCollider>();
    else
      g->AddComponent<CapsuleCollider>();
    auto* body = g->AddComponent<Rigidbody>();
    Run(3.0);
    EXPECT_NEAR(g->transform().position().y, restingY, 0.03f) << name;
    EXPECT_NEAR(body->velocity().Length(), 0.0f, 0.05f) << name;
  }
}

TEST_F(PhysicsStep, GravityIsDownwardAndCanBeChanged) {
  EXPECT_EQ(physics.gravity(), (Vec3{0, -9.81f, 0}));
  Rigidbody* body = Body("Falling", {0, 10, 0});
  Run(0.5);
  // Adding one 0.02 s step too many or too few would change the speed by about 0.2, well outside
  // this tolerance.
  EXPECT_NEAR(body->velocity().y, -9.81f * 0.5f, 0.01f);

  physics.SetGravity({0, 0, 0});
  // Taken after gravity is switched off but before more time runs, so it is the speed the body
  // must keep for the next half second.
  const float speed = body->velocity().y;
  Run(0.5);
  EXPECT_FLOAT_EQ(body->velocity().y, speed);
}

// Only Force and Impulse divide by mass, and only Force and Acceleration multiply by the step. For
// a push of 10 on mass 2 that gives 10 / 2 x 0.02 = 0.1, 10 x 0.02 = 0.2, 10 / 2 = 5 and plain 10.
TEST_F(PhysicsBody, ForceModesChangeVelocityAsTheirUnitsSay) {
  struct Case {
    ForceMode mode;
    float mass;
    Vec3 expected;  // velocity after one fixed step (0.02 s) from a push of 10 along x
  };
  for (auto [mode, mass, expected] : {Case{ForceMode::Force, 2, {0.1f, 0, 0}},
                                      {ForceMode::Acceleration, 2, {0.2f, 0, 0}},
                                      {ForceMode::Impulse, 2, {5, 0, 0}},
                                      {ForceMode::VelocityChange, 2, {10, 0, 0}}}) {
    Rigidbody* body = Body("Pushed", {0, 10, 0});
    body->useGravity = false;
    body->mass = mass;
    body->AddForce({10, 0, 0}, mode);  // before the body's first step
    engine.time().SetFixedDeltaTime(0.02f);
    engine.Step(0.02);
    EXPECT_NEAR(body->velocity().x, expected.x, 1e-4f) << static_cast<int>(mode);

    // Clearing the velocity makes the second push comparable with the first; otherwise the two
    // results would add up.
    body->SetVelocity({});
    body->AddForce({10, 0, 0}, mode);  // once it is simulated
    engine.Step(0.02);
    EXPECT_NEAR(body->velocity().x, expected.x, 1e-4f) << static_cast<int>(mode);
    engine.Destroy(&body->gameObject());
    engine.Step(0);
  }
}

// The push of 100 would send a dynamic body flying, and gravity would pull it down; a kinematic
// one must stay exactly where it was put.
TEST_F(PhysicsBody, KinematicBodiesIgnoreGravityAndForcesAndFollowCode) {
  Rigidbody* lift = Body("Lift", {0, 5, 0});
  lift->isKinematic = true;
  lift->AddForce({0, 100, 0}, ForceMode::VelocityChange);
  Run(1.0);
  EXPECT_EQ(lift->transform().position(), (Vec3{0, 5, 0}));

  lift->MovePosition({0, 6, 0});
  EXPECT_EQ(lift->transform().position(), (Vec3{0, 5, 0}));  // moves with the next step
  // Three frames of 1/60 s cover more than one fixed step, so the requested move has been carried
  // out by the end.
  Run(0.05);
  EXPECT_EQ(lift->transform().position(), (Vec3{0, 6, 0}));
  // Asks the physics world, not the transform, where the body is. The capsule's top is at 6 + 1 =
  // 7, so a ray starting at 10 meets it after 3.
  auto hit = physics.Raycast({0, 10, 0}, {0, -1, 0});
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->distance, 10 - 6 - 1, 1e-3f);
}

// The ram starts with its side at x = 0.5 and the crate's near side is at 0.7, so the ram closes a
// gap of 0.2 and pushes for the rest of its 1.5 units.
TEST_F(PhysicsBody, AKinematicMovePushesADynamicBody) {
  Floor();
  Rigidbody* ram = Body("Ram", {0, 1, 0});
  ram->isKinematic = true;
  Rigidbody* crate = Body("Crate", {1.2f, 1, 0});
  // Keeps the capsule upright. If it toppled, the distance between the two centres would no longer
  // show whether they touch.
  crate->SetFreezeRotation(true);
  Run(0.5);
  for (int i = 0; i < 30; ++i) {
    // Each target is built from the current transform, so the total of 30 x 0.05 = 1.5 is reached
    // only if every step has applied its move before the next is asked for.
    ram->MovePosition(ram->transform().position() + Vec3{0.05f, 0, 0});
    engine.Step(0.02);  // one fixed step each
  }
  EXPECT_NEAR(ram->transform().position().x, 1.5f, 1e-4f);
  // Two radii of 0.5 keep the centres 1.0 apart; 0.05 of that is allowed as overlap.
  EXPECT_GT(crate->transform().position().x, ram->transform().position().x + 0.95f);
}

// A frozen axis drops its part of the velocity as soon as it is set, before any step. Gravity
// stays on, so the unchanged height also shows that it cannot move a frozen axis.
TEST_F(PhysicsBody, ConstraintsHoldFrozenAxes) {
  Floor();
  Rigidbody* body = Body("Rail", {0, 3, 0});
  body->constraints = Rigidbody::kFreezePositionY | Rigidbody::kFreezeRotation;
  body->SetVelocity({1, -5, 0});
  EXPECT_EQ(body->velocity(), (Vec3{1, 0, 0}));
  body->SetAngularVelocity({0, 3, 0});
  Run(1.0);
  EXPECT_FLOAT_EQ(body->transform().position().y, 3.0f);
  EXPECT_NEAR(body->transform().position().x, 1.0f, 0.03f);
  EXPECT_EQ(body->transform().rotation(), Quat::Identity());
  EXPECT_TRUE(body->freezeRotation());
}

// The first half second brings z to 1, then the assignment puts it back to 0 and x to 10. Had the
// body ignored the assignment, x would end at 0 and z at 2.
TEST_F(PhysicsBody, CodeThatMovesTheTransformTeleportsTheBodyAndKeepsItsVelocity) {
  Rigidbody* body = Body("Player", {0, 5, 0});
  body->useGravity = false;
  body->SetVelocity({0, 0, 2});
  Run(0.5);
  body->transform().localPosition = {10, 5, 0};
  Run(0.5);
  EXPECT_NEAR(body->transform().position().x, 10.0f, 1e-5f);
  EXPECT_NEAR(body->transform().position().z, 1.0f, 0.05f);  // from 0 again, for half a second
  EXPECT_NEAR(body->velocity().z, 2.0f, 1e-5f);
}

// Three calls carry a NaN, yet only one line is logged for the body, and the earlier velocity of 1
// stays in force.
TEST_F(PhysicsBody, BadNumbersAreRefusedWithOneLogLine) {
  Rigidbody* body = Body("Player", {0, 5, 0});
  body->useGravity = false;
  body->SetVelocity({1, 0, 0});
  const float nan = std::nanf("");
  body->SetVelocity({nan, 0, 0});
  body->AddForce({0, nan, 0}, ForceMode::Impulse);
  body->MovePosition({nan, nan, nan});
  EXPECT_EQ(body->velocity(), (Vec3{1, 0, 0}));
  EXPECT_EQ(log->Count("Rigidbody /Player"), 1u);
  // A bad value that had been stored would spread to the position only when the body is stepped,
  // so some time must run before this check.
  Run(0.1);
  EXPECT_TRUE(std::isfinite(body->transform().position().x));
}

// A trigger collider does not count as solid. Gravity is left on, so the unchanged position shows
// that the body takes no part in the simulation, and the reason is logged once, not at every step.
TEST_F(PhysicsBody, RigidbodyWithoutASolidColliderIsNotSimulated) {
  auto* g = engine.CreateObject("Ghost");
  g->transform().localPosition = {0, 5, 0};
  g->AddComponent<BoxCollider>()->isTrigger = true;
  auto* body = g->AddComponent<Rigidbody>();
  Run(0.5);
  EXPECT_FALSE(body->simulated());
  EXPECT_EQ(g->transform().position(), (Vec3{0, 5, 0}));
  EXPECT_EQ(log->Count("Rigidbody /Ghost: no solid collider"), 1u);
}

// Half of each size is multiplied by the scales of parent and child. For the box under a parent, x
// is 0.5 x 2 x 1 = 1 and y is 0.5 x 2 x 3 = 3. A negative scale counts by its absolute value. A
// capsule scaled 3 along x has radius 1.5, and since its height of 2 is less than two radii, its
// top is at 1.5 too.
TEST_F(PhysicsScale, ShapesTakeTheLossyScale) {
  struct Case {
    const char* what;
    Vec3 parentScale, scale;
    bool capsule;
    float faceX;  // where a ray along -x from far away meets the shape
    float faceY;  // and one along -y
  };
  const Case cases[] = {
      {"unit box", {1, 1, 1}, {1, 1, 1}, false, 0.5f, 0.5f},
      {"stretched box", {1, 1, 1}, {4, 2, 1}, false, 2.0f, 1.0f},
      {"box under a scaled parent", {2, 2, 2}, {1, 3, 1}, false, 1.0f, 3.0f},
      {"flipped box", {1, 1, 1}, {-2, 1, 1}, false, 1.0f, 0.5f},
      {"capsule: radius by the widest side", {1, 1, 1}, {3, 1, 1}, true, 1.5f, 1.5f},
      {"capsule: height along its axis", {1, 1, 1}, {1, 3, 1}, true, 0.5f, 3.0f},
  };
  for (const Case& c : cases) {
    GameObject* parent = engine.CreateObject("Parent");
    parent->transform().localScale = c.parentScale;
    GameObject* g = engine.CreateObject("Shape", parent);
    g->transform().localScale = c.scale;
    if (c.capsule)
      g->AddComponent<CapsuleCollider>();  // radius 0.5, height 2 along y
    else
      g->AddComponent<BoxCollider>();
    // No step runs between adding the collider and these casts, so a query must find shapes that
    // have not been stepped yet.
    auto fromSide = physics.Raycast({50, 0, 0}, {-1, 0, 0});
    auto fromAbove = physics.Raycast({0, 50, 0}, {0, -1, 0});
    ASSERT_TRUE(fromSide && fromAbove) << c.what;
    EXPECT_NEAR(fromSide->point.x, c.faceX, 2e-3f) << c.what;
    EXPECT_NEAR(fromAbove->point.y, c.faceY, 2e-3f) << c.what;
    // The next case casts the same two rays, so this shape has to be out of the world first or it
    // could be hit instead.
    engine.Destroy(parent);
    engine.Step(0);
  }
}

TEST_F(PhysicsScale, AScaledOffCentreCrateRestsOnItsBottom) {
  Floor();
  GameObject* crate = engine.CreateObject("Crate");
  crate->transform().localPosition = {0, 5, 0};
  crate->transform().localScale = {3, 2, 3};
  crate->AddComponent<BoxCollider>()->center = {0, 0.5f, 0};
  crate->AddComponent<Rigidbody>();
  Run(3.0);
  // The box's centre sits 0.5 x 2 above the origin; its bottom on the floor.
  EXPECT_NEAR(crate->transform().position().y, 0.0f, 0.03f);
  // The scaled box is 1 x 2 = 2 high and stands on y = 0, so its top is at 2.
  EXPECT_NEAR(physics.Raycast({0, 10, 0}, {0, -1, 0})->point.y, 2.0f, 0.03f);
}

}  // namespace
}  // namespace morva::physics_test
