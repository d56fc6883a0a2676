#include "platform/physics/physics_world.h"

#include <cstdlib>
#include <new>

#include "platform/physics/physics_world_impl.h"
#include "platform/scene/registry.h"

namespace morva {

namespace {

// Bullet's own allocations fail as operator new does: the program's
// new-handler runs (the game's prints one line and exits), and without one
// std::bad_alloc is thrown. Bullet itself would use a null block and crash.
void* PhysicsBulletAlloc(size_t size) {
  while (true) {
    if (void* block = std::malloc(size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void PhysicsBulletFree(void* block) { std::free(block); }

// Before the first Bullet object; blocks Bullet took earlier were malloc's
// too, so they are freed alike.
bool PhysicsUseOurAllocator() {
  static const bool installed = [] {
    btAlignedAllocSetCustom(&PhysicsBulletAlloc, &PhysicsBulletFree);
    return true;
  }();
  return installed;
}

}  // namespace

// ---- The service ------------------------------------------------------------

PhysicsWorld& PhysicsWorld::Install(Engine& engine, Options options) {
  if (PhysicsWorld* existing = engine.Service<PhysicsWorld>()) return *existing;
  auto world = std::make_shared<PhysicsWorld>(engine, options);
  PhysicsWorld* raw = world.get();
  engine.Provide<PhysicsWorld>(world);
  engine.AddSystem(Phase::FixedStep, [raw, &engine] { raw->Step(engine.time().fixedDeltaTime()); });
  // Frames without a fixed step (and every frame at time scale 0) take in
  // the moves code made too, so that a body walked into a wall is out of it
  // again before the frame is drawn.
  engine.AddSystem(Phase::BeforeRoutines, [raw] { raw->impl_->Sync(Impl::SyncFor::Query); });
  for (Component* c : engine.FindComponents(Collider::StaticType(), false)) raw->MarkChanged(c->gameObject());
  return *raw;
}

PhysicsWorld& PhysicsWorld::Install(Engine& engine) { return Install(engine, Options{}); }

PhysicsWorld::PhysicsWorld(Engine& engine, Options options)
    : impl_((PhysicsUseOurAllocator(), std::make_unique<Impl>(engine))) {
  SetGravity(options.gravity);
}

PhysicsWorld::~PhysicsWorld() = default;

Vec3 PhysicsWorld::gravity() const { return Impl::Of(impl_->world->getGravity()); }

void PhysicsWorld::SetGravity(Vec3 gravity) {
  if (!Impl::Finite(gravity)) {
    impl_->engine.log().Write("Physics: gravity must be a finite vector; kept as it was");
    return;
  }
  impl_->world->setGravity(Impl::Bt(gravity));
  for (auto& entry : impl_->entries) {
    if (!entry->simulated || (entry->params && !entry->params->useGravity)) continue;
    entry->simulated->body->setGravity(Impl::Bt(gravity));
    entry->simulated->body->activate(true);
  }
}

void PhysicsWorld::MarkChanged(GameObject& object) {
  impl_->changed.emplace_back(Impl::KeyOf(object), &object);
}

void PhysicsWorld::SyncTransforms() { impl_->Sync(Impl::SyncFor::Fields); }

size_t PhysicsWorld::bodyCount() const {
  impl_->Sync(Impl::SyncFor::Query);
  return static_cast<size_t>(impl_->world->getNumCollisionObjects());
}

void PhysicsWorld::Step(float dt) {
  impl_->Sync(Impl::SyncFor::Step);
  impl_->world->stepSimulation(dt, 0, dt);
  impl_->WriteBack();
  impl_->Notify();
}

void RegisterPhysicsComponents(ComponentRegistry& registry) {
  registry.Add<BoxCollider>();
  registry.Add<CapsuleCollider>();
  registry.Add<Rigidbody>();
}

}  // namespace morva
