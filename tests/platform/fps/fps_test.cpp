// The rigid-body first-person controller and its look component on a real
// physics world: walking speeds along the camera's yaw, stopping, walls,
// gravity, turning and the vertical clamp.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/core/engine.h"
#include "platform/fps/mouse_look.h"
#include "platform/fps/rigidbody_first_person_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"

namespace morva {
namespace {

// A floor whose top is at y = 0 and a player standing on it: a 2 m capsule
// (radius 0.5) with its centre at y = 1, a camera child at eye height.
struct FpsWorld {
  FpsWorld() {
    engine.log().AddSink(log);
    GameObject* floor = engine.CreateObject("Floor");
    floor->transform().localPosition = {0, -0.5f, 0};
    floor->AddComponent<BoxCollider>()->size = {60, 1, 60};

    player = engine.CreateObject("Player");
    player->transform().localPosition = {0, 1, 0};
    player->AddComponent<CapsuleCollider>()->friction = 0;
    body = player->AddComponent<Rigidbody>();
    body->mass = 70;
    controller = player->AddComponent<RigidbodyFirstPersonController>();
    look = player->AddComponent<MouseLook>();
    look->XSensitivity = 2;
    look->YSensitivity = 2;
    camera = engine.CreateObject("Camera", player);
    camera->transform().localPosition = {0, 0.6f, 0};
  }
  void Run(double seconds) {
    const int frames = static_cast<int>(std::lround(seconds * 60));
    for (int i = 0; i < frames; ++i) engine.Step(1.0 / 60);
  }
  Vec3 at() const { return player->transform().position(); }
  float yaw() const { return player->transform().eulerAngles().y; }

  std::shared_ptr<MemorySink> log = std::make_shared<MemorySink>();
  Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
  PhysicsWorld& physics = PhysicsWorld::Install(engine);
  GameObject* player = nullptr;
  GameObject* camera = nullptr;
  Rigidbody* body = nullptr;
  RigidbodyFirstPersonController* controller = nullptr;
  MouseLook* look = nullptr;
};

void ExpectNear(Vec3 got, Vec3 want, float tolerance) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

TEST(FpsController, WalksAtItsSpeedsAlongTheCamerasYaw) {
  struct Case {
    const char* what;
    float bodyYaw;   // degrees, turning right
    float camPitch;  // camera's local x rotation (positive looks down)
    Vec2 input;
    Vec3 perSecond;  // displacement wanted over one second
  };
  const float d = static_cast<float>(std::sqrt(0.5));
  const Case cases[] = {
      {"forward", 0, 0, {0, 1}, {0, 0, 4}},
      {"backward", 0, 0, {0, -1}, {0, 0, -2.5f}},
      {"right", 0, 0, {1, 0}, {3, 0, 0}},
      {"left", 0, 0, {-1, 0}, {-3, 0, 0}},
      {"half forward", 0, 0, {0, 0.5f}, {0, 0, 2}},
      {"diagonal, cut to length 1", 0, 0, {1, 1}, {3 * d, 0, 4 * d}},
      {"past the rim, cut to length 1", 0, 0, {0, 3}, {0, 0, 4}},
      {"body turned right", 90, 0, {0, 1}, {4, 0, 0}},
      {"body turned round, strafing right", 180, 0, {1, 0}, {-3, 0, 0}},
      {"camera looking down: same speed on the ground", 0, 60, {0, 1}, {0, 0, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FpsWorld w;
    w.player->transform().SetEulerAngles({0, c.bodyYaw, 0});
    w.camera->transform().SetLocalEulerAngles({c.camPitch, 0, 0});
    w.look->SetEnabled(false);  // keep the camera's pitch as set
    w.Run(0.5);                 // settle on the floor
    ASSERT_TRUE(w.controller->grounded());
    w.controller->RunAxis = c.input;
    w.Run(0.1);  // the speed is reached at the first step
    const Vec3 from = w.at();
    w.Run(1.0);
    ExpectNear(w.at() - from, c.perSecond, 0.05f);
    EXPECT_NEAR(AngleBetween(w.player->transform().rotation(), Quat::Euler({0, c.bodyYaw, 0})), 0.0f, 0.05f);
  }
}

TEST(FpsController, ReleasingTheInputStopsTheBodyAtOnce) {
  FpsWorld w;
  w.Run(0.5);
  w.controller->RunAxis = {0.6f, 0.8f};
  w.Run(1.0);
  w.controller->RunAxis = {0, 0};
  w.Run(0.05);  // at least one fixed step
  const Vec3 stopped = w.at();
  EXPECT_NEAR(w.body->velocity().x, 0.0f, 1e-4f);
  EXPECT_NEAR(w.body->velocity().z, 0.0f, 1e-4f);
  w.Run(1.0);
  ExpectNear(w.at(), stopped, 0.01f);  // no sliding
}

TEST(FpsController, WalkingIntoAWallStopsAtItUpright) {
  for (float speed : {4.0f, 30.0f}) {
    SCOPED_TRACE(speed);
    FpsWorld w;
    GameObject* wall = w.engine.CreateObject("Wall");
    wall->transform().localPosition = {0, 2, 2.6f};  // near face at z = 2.5
    wall->AddComponent<BoxCollider>()->size = {20, 4, 0.2f};
    w.controller->forwardSpeed = speed;
    w.controller->RunAxis = {0, 1};
    w.Run(3.0);
    EXPECT_LE(w.at().z, 2.02f);
    EXPECT_GT(w.at().z, 1.9f);
    EXPECT_NEAR(w.at().y, 1.0f, 0.05f);
    EXPECT_NEAR(AngleBetween(w.player->transform().rotation(), Quat::Identity()), 0.0f, 0.05f);
  }
}

TEST(FpsController, GravityKeepsActingAndTheBodyLandsBeforeItWalks) {
  FpsWorld w;
  w.player->transform().localPosition = {0, 3, 0};
  w.controller->RunAxis = {0, 1};
  w.Run(0.1);
  EXPECT_FALSE(w.controller->grounded());
  EXPECT_LT(w.body->velocity().y, 0.0f);
  EXPECT_NEAR(w.at().z, 0.0f, 1e-3f);  // no steering in the air by default
  w.Run(1.5);
  EXPECT_TRUE(w.controller->grounded());
  EXPECT_NEAR(w.at().y, 1.0f, 0.05f);
  EXPECT_GT(w.at().z, 1.0f);  // walking once landed
}

TEST(FpsController, MissingBodyOrCapsuleLogsOnceAndDoesNothing) {
  FpsWorld w;
  GameObject* bare = w.engine.CreateObject("Bare");
  auto* c = bare->AddComponent<RigidbodyFirstPersonController>();
  c->RunAxis = {0, 1};
  w.Run(0.5);
  EXPECT_EQ(w.log->Count("/Bare: no Rigidbody"), 1u);
  EXPECT_EQ(bare->transform().position(), Vec3::Zero());
}

TEST(MouseLook, TurnsTheBodyByTheDeltaTimesTheSensitivity) {
  struct Case {
    float dx;
    float sensitivity;
    float yaw;  // degrees, [0, 360)
  };
  for (Case c : {Case{30, 2, 60}, Case{-15, 2, 330}, Case{10, 0.5f, 5}, Case{0, 2, 0}}) {
    SCOPED_TRACE(c.dx);
    FpsWorld w;
    w.look->XSensitivity = c.sensitivity;
    w.Run(0.2);
    w.look->LookAxis = {c.dx, 0};
    w.engine.Step(1.0 / 60);
    w.look->LookAxis = {0, 0};
    w.Run(0.2);  // no delta: no further turn, no smoothing drift
    EXPECT_NEAR(std::fmod(w.yaw() + 360.0f + 180.0f, 360.0f) - 180.0f,
                std::fmod(c.yaw + 180.0f, 360.0f) - 180.0f, 0.05f);
    EXPECT_NEAR(w.camera->transform().forward().y, 0.0f, 1e-4f);  // the camera is not tilted
  }
}

TEST(MouseLook, TiltsTheCameraUpAndDownWithinTheLimits) {
  struct Case {
    const char* what;
    bool clamp;
    std::vector<float> dys;  // one frame each
    float pitch;             // degrees up
  };
  const Case cases[] = {
      {"up", true, {10}, 20},
      {"down", true, {-5}, -10},
      {"up and back", true, {10, -4}, 12},
      {"past the top", true, {30, 30}, 90},
      {"past the bottom", true, {-100}, -90},
      {"from the top straight back down", true, {100, -10}, 70},
      {"unclamped", false, {30, 30}, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FpsWorld w;
    w.look->clampVerticalRotation = c.clamp;
    w.Run(0.1);
    for (float dy : c.dys) {
      w.look->LookAxis = {0, dy};
      w.engine.Step(1.0 / 60);
    }
    w.look->LookAxis = {0, 0};
    w.Run(0.1);
    EXPECT_NEAR(w.look->pitch(), c.pitch, 1e-3f);
    const Vec3 f = w.camera->transform().forward();
    EXPECT_NEAR(f.y, std::sin(c.pitch * kDeg2Rad), 1e-3f);
    EXPECT_NEAR(f.z, std::cos(c.pitch * kDeg2Rad), 1e-3f);
    EXPECT_NEAR(AngleBetween(w.player->transform().rotation(), Quat::Identity()), 0.0f,
                0.05f);  // body stays level
  }
}

TEST(FirstPersonBody, LookingRightThenWalkingForwardGoesRight) {
  FpsWorld w;
  w.Run(0.5);
  w.look->LookAxis = {45, 0};  // 90 degrees at sensitivity 2
  w.engine.Step(1.0 / 60);
  w.look->LookAxis = {0, -10};  // looking down a little does not slow the walk
  w.engine.Step(1.0 / 60);
  w.look->LookAxis = {0, 0};
  w.controller->RunAxis = {0, 1};
  w.Run(0.1);
  const Vec3 from = w.at();
  w.Run(1.0);
  ExpectNear(w.at() - from, {4, 0, 0}, 0.05f);
}

}  // namespace
}  // namespace morva
