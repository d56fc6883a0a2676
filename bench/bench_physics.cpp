// Costs of the physics world in a ward-sized scene of 200 static boxes: one
// interaction-probe ray (with the transform sync that precedes every
// query), and one fixed step with a few walking capsules. Worlds are built
// outside the timed loop.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "platform/core/engine.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/reflect/builder.h"

namespace {

using morva::bench::kFrame;
using morva::bench::ManualOptions;

using morva::Behaviour;
using morva::BoxCollider;
using morva::CapsuleCollider;
using morva::Engine;
using morva::GameObject;
using morva::ManualClock;
using morva::PhysicsWorld;
using morva::Rigidbody;
using morva::TypeBuilder;
using morva::Vec3;

constexpr int kBoxes = 200;
constexpr float kFixed = 0.02f;

// A floor and 200 boxes of assorted sizes on a 20 x 10 grid, 2 units apart:
// walls, beds and cabinets.
void BuildWard(Engine& engine) {
  GameObject* floor = engine.CreateObject("Floor");
  floor->transform().localPosition = {0, -0.5f, 0};
  floor->AddComponent<BoxCollider>()->size = {60, 1, 40};
  for (int i = 0; i < kBoxes - 1; ++i) {
    GameObject* g = engine.CreateObject("Box" + std::to_string(i));
    const float h = 0.5f + static_cast<float>(i % 5) * 0.5f;
    const int column = i % 20, row = i / 20;
    g->transform().localPosition = {static_cast<float>(column) * 2.0f - 19.0f, h / 2,
                                    static_cast<float>(row) * 2.0f - 9.0f};
    g->transform().SetEulerAngles({0, static_cast<float>(i * 37 % 90), 0});
    g->AddComponent<BoxCollider>()->size = {0.6f + static_cast<float>(i % 3) * 0.3f, h, 0.8f};
    g->SetTag(i % 7 == 0 ? "Bed" : "Untagged");
  }
}

// Walks its capsule round a circle by setting its velocity each fixed step.
class BenchWalker : public Behaviour {
  MORVA_COMPONENT(BenchWalker, Behaviour)
 public:
  float phase = 0;

 protected:
  void FixedUpdate() override;
};

MORVA_DEFINE_COMPONENT(BenchWalker)
void BenchWalker::Describe(TypeBuilder<BenchWalker>&) {}
void BenchWalker::FixedUpdate() {
  phase += kFixed;
  auto* body = GetComponent<Rigidbody>();
  body->SetVelocity({2 * std::cos(phase), body->velocity().y, 2 * std::sin(phase)});
}

// One probe ray one unit long from eye height, turning a little each time,
// as the interaction raycaster casts every frame; about half the rays hit.
void BM_Raycast(benchmark::State& state) {
  Engine engine(ManualOptions());
  PhysicsWorld& physics = PhysicsWorld::Install(engine);
  BuildWard(engine);
  engine.Step(kFixed);
  int i = 0, hits = 0;
  for (auto _ : state) {
    const float angle = static_cast<float>(i++ % 64) * (2 * morva::kPi / 64);
    auto hit = physics.Raycast({-18.0f, 1.0f, -8.0f}, {std::cos(angle), -0.1f, std::sin(angle)}, 1.5f);
    hits += hit.has_value();
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Raycast);

// A long ray across the whole ward, nearest of many candidates.
void BM_RaycastAcrossTheWard(benchmark::State& state) {
  Engine engine(ManualOptions());
  PhysicsWorld& physics = PhysicsWorld::Install(engine);
  BuildWard(engine);
  engine.Step(kFixed);
  for (auto _ : state) benchmark::DoNotOptimize(physics.RaycastAll({-25, 0.3f, 0.1f}, {1, 0, 0}, 60.0f));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaycastAcrossTheWard);

// One frame running exactly one fixed step: four capsules walking among the
// boxes, with their walkers' FixedUpdate and the world's step.
void BM_PhysicsStep(benchmark::State& state) {
  Engine engine(ManualOptions());
  engine.time().SetFixedDeltaTime(kFixed);
  PhysicsWorld::Install(engine);
  BuildWard(engine);
  for (int i = 0; i < state.range(0); ++i) {
    GameObject* g = engine.CreateObject("Walker" + std::to_string(i));
    g->transform().localPosition = {-17.0f + 9.0f * static_cast<float>(i), 1.0f,
                                    -8.0f + 1.0f * static_cast<float>(i)};
    g->AddComponent<CapsuleCollider>();
    auto* body = g->AddComponent<Rigidbody>();
    body->SetFreezeRotation(true);
    g->AddComponent<BenchWalker>()->phase = static_cast<float>(i);
  }
  for (int i = 0; i < 50; ++i) engine.Step(kFixed);  // settle on the floor
  for (auto _ : state) engine.Step(kFixed);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PhysicsStep)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
