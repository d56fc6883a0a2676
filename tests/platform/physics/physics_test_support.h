#pragma once
// One engine on a manual clock with the physics world installed and the log
// captured, helpers that place boxes and capsules, and a behaviour that
// writes down the contact and trigger calls it receives.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_listener.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/reflect/builder.h"

namespace morva::physics_test {

// Calls received, "<hook>:<other object>", in the order they came; shared by
// every listener of one engine (an engine service).
struct Calls {
  std::vector<std::string> lines;
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(lines);
    return out;
  }
};

class ContactRecorder : public Behaviour, public PhysicsListener {
  MORVA_COMPONENT(ContactRecorder, Behaviour)
 public:
  void OnTriggerEnter(Collider& other) override { Note("TriggerEnter", other); }
  void OnTriggerExit(Collider& other) override { Note("TriggerExit", other); }
  void OnCollisionEnter(const Collision& c) override {
    Note("CollisionEnter", *c.collider);
    lastNormal = c.normal;
    lastPoint = c.point;
  }
  void OnCollisionExit(const Collision& c) override { Note("CollisionExit", *c.collider); }
  // Runs inside OnTriggerEnter, after the call is noted.
  std::function<void(Collider&)> onTriggerEnter;
  Vec3 lastNormal, lastPoint;

 private:
  void Note(const char* what, Collider& other);
};

// Sets its rigidbody's velocity at every fixed step, keeping the vertical
// part to gravity: a stand-in for a first-person controller.
class Walker : public Behaviour {
  MORVA_COMPONENT(Walker, Behaviour)
 public:
  Vec3 walk;  // horizontal velocity wanted (y ignored)

 protected:
  void FixedUpdate() override;
};

class PhysicsTest : public ::testing::Test {
 protected:
  PhysicsTest() {
    engine.log().AddSink(log);
    engine.Provide(calls);
  }

  // A static box (no rigidbody) centred at `position`.
  BoxCollider* Box(std::string name, Vec3 position, Vec3 size = Vec3::One(), GameObject* parent = nullptr) {
    GameObject* g = engine.CreateObject(std::move(name), parent);
    g->transform().localPosition = position;
    auto* box = g->AddComponent<BoxCollider>();
    box->size = size;
    return box;
  }
  // A floor whose top face is at y = 0.
  BoxCollider* Floor() { return Box("Floor", {0, -0.5f, 0}, {40, 1, 40}); }
  // A capsule along y with a rigidbody (dynamic unless `kinematic`).
  Rigidbody* Body(std::string name, Vec3 position, float radius = 0.5f, float height = 2.0f) {
    GameObject* g = engine.CreateObject(std::move(name));
    g->transform().localPosition = position;
    auto* capsule = g->AddComponent<CapsuleCollider>();
    capsule->radius = radius;
    capsule->height = height;
    return g->AddComponent<Rigidbody>();
  }
  // Frames of 1/60 s until `seconds` of real time have passed.
  void Run(double seconds) {
    const int frames = static_cast<int>(std::lround(seconds * 60));
    for (int i = 0; i < frames; ++i) engine.Step(1.0 / 60);
  }
  ContactRecorder* Listen(Component* on) { return on->gameObject().AddComponent<ContactRecorder>(); }

  std::shared_ptr<MemorySink> log = std::make_shared<MemorySink>();
  std::shared_ptr<Calls> calls = std::make_shared<Calls>();
  Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
  PhysicsWorld& physics = PhysicsWorld::Install(engine);
};

}  // namespace morva::physics_test
