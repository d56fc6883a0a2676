// Trigger and collision calls: once per start and end of a contact, on both
// objects, for the pairs that qualify; and contacts that end because one
// side went away end quietly.
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/platform/physics/physics_test_support.h"

namespace morva::physics_test {
namespace {

using Lines = std::vector<std::string>;
using PhysicsTrigger = PhysicsTest;
using PhysicsCollision = PhysicsTest;

// A body with no gravity gliding along +x at 2 units per second.
Rigidbody* Glide(Rigidbody* body) {
  // Without gravity the glide needs no floor, and the speed stays 2, so the tests can turn
  // distances into times: a front edge starting at x = 0.5 reaches x = 4.5 after 4 / 2 = 2 s.
  body->useGravity = false;
  body->SetVelocity({2, 0, 0});
  return body;
}

TEST_F(PhysicsTrigger, PassingThroughCallsEnterAndExitOnceOnBothSides) {
  BoxCollider* exit = Box("Exit", {5, 0, 0}, {1, 3, 3});
  exit->isTrigger = true;
  Listen(exit);
  Rigidbody* player = Glide(Body("Player", {0, 0, 0}));
  Listen(player);

  Run(2.1);  // its front reaches the zone at x = 4.5 after 2 s
  // Take() hands over the recorded lines and empties the record, so each check sees only what came
  // since the last one. The order counts too: the trigger's line comes before the body's.
  EXPECT_EQ(calls->Take(), (Lines{"Exit.TriggerEnter:Player", "Player.TriggerEnter:Exit"}));
  EXPECT_NEAR(player->velocity().x, 2.0f, 1e-4f);  // a trigger does not push back
  // 2.9 s in total: the back edge is at 2 * 2.9 - 0.5 = 5.3, still inside the zone, so staying in
  // it must add no further calls.
  Run(0.8);
  EXPECT_TRUE(calls->Take().empty());
  Run(0.2);  // its back leaves at x = 5.5 after 3 s
  EXPECT_EQ(calls->Take(), (Lines{"Exit.TriggerExit:Player", "Player.TriggerExit:Exit"}));
  Run(1.0);
  EXPECT_TRUE(calls->Take().empty());
}

TEST_F(PhysicsTrigger, WhoCanSetATriggerOff) {
  struct Case {
    const char* mover;  // how the object that walks into the zone is set up
    bool calls;
  };
  // The flag is bound as expectCalls because the loop body still needs the fixture's own `calls`.
  for (auto [mover, expectCalls] : {Case{"dynamic", true},
                                    {"kinematic, moved by its transform", true},
                                    {"no rigidbody, moved by its transform", false}}) {
    BoxCollider* zone = Box("Zone", {3, 0, 0});
    zone->isTrigger = true;
    Listen(zone);
    GameObject* g = engine.CreateObject("Mover");
    g->AddComponent<BoxCollider>();
    // Held as a std::string so that the comparisons below are of text, not of pointers.
    const std::string kind = mover;
    if (kind != "no rigidbody, moved by its transform") {
      auto* body = g->AddComponent<Rigidbody>();
      body->useGravity = false;
      body->isKinematic = kind != "dynamic";
    }
    // The mover starts at the origin, 2 units clear of the zone's near face at x = 2.5, so a call
    // can only come from the move that follows.
    Run(0.1);
    g->transform().localPosition = {3, 0, 0};  // straight into the zone
    Run(0.1);
    EXPECT_EQ(!calls->Take().empty(), expectCalls) << mover;
    engine.Destroy(&zone->gameObject());
    engine.Destroy(g);
    // A step of no length still ends the frame, which carries out both destructions before the
    // next case builds its own zone.
    engine.Step(0);
  }
}

TEST_F(PhysicsTrigger, AListenerCalledWhileDisabledAndItsObjectStaysActive) {
  BoxCollider* zone = Box("Zone", {0, 0, 0}, {4, 4, 4});
  zone->isTrigger = true;
  Listen(zone)->SetEnabled(false);
  Glide(Body("Player", {-5, 0, 0}));
  // The front goes from x = -4.5 to -0.5 and crosses the zone's face at -2 after 1.25 s; the body
  // is still inside at the end, so no exit line is due.
  Run(2.0);
  EXPECT_EQ(calls->Take(), (Lines{"Zone.TriggerEnter:Player"}));
}

TEST_F(PhysicsTrigger, ADestroyedBodyInsideATriggerLeavesQuietly) {
  BoxCollider* zone = Box("Zone", {0, 0, 0}, {4, 4, 4});
  zone->isTrigger = true;
  Listen(zone);
  Rigidbody* player = Body("Player", {0, 0, 0});
  player->useGravity = false;
  Listen(player);
  Run(0.1);
  EXPECT_EQ(calls->Take().size(), 2u);
  const size_t bodies = physics.bodyCount();

  Ref<Rigidbody> ref = player;
  engine.Destroy(&player->gameObject());
  Run(0.5);
  EXPECT_FALSE(ref);
  // Neither side gets an exit call: the zone's listener is still there to record one, but stays
  // silent.
  EXPECT_TRUE(calls->Take().empty());
  EXPECT_EQ(physics.bodyCount(), bodies - 1);
}

TEST_F(PhysicsTrigger, ATriggerDestroyedAroundABodyLeavesQuietlyToo) {
  BoxCollider* zone = Box("Zone", {0, 0, 0}, {4, 4, 4});
  zone->isTrigger = true;
  Listen(zone);
  Rigidbody* player = Body("Player", {0, 0, 0});
  player->useGravity = false;
  Listen(player);
  Run(0.1);
  calls->Take();
  engine.Destroy(&zone->gameObject());
  Run(0.5);
  EXPECT_TRUE(calls->Take().empty());
  // All layers and triggers are included so that a zone left behind would show: its top at y = 2
  // would be hit before the player's at y = 1.
  auto hit = physics.Raycast({0, 10, 0}, {0, -1, 0}, INFINITY, kAllLayers, TriggerQuery::Collide);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->gameObject().name(), "Player");
}

TEST_F(PhysicsTrigger, ListenersMayThrowAndDestroyWhileCalled) {
  BoxCollider* pit = Box("Pit", {5, 0, 0}, {1, 3, 3});
  pit->isTrigger = true;
  // The recorder's line is expected although this throws, so it is written before the hook runs;
  // the victim's call must still follow.
  Listen(pit)->onTriggerEnter = [](Collider&) { throw std::runtime_error("boom"); };
  Rigidbody* victim = Glide(Body("Victim", {0, 0, 0}));
  Listen(victim)->onTriggerEnter = [this](Collider& other) { engine.Destroy(&other.gameObject()); };
  Ref<BoxCollider> ref = pit;
  Run(3.0);
  EXPECT_EQ(calls->Take(), (Lines{"Pit.TriggerEnter:Victim", "Victim.TriggerEnter:Pit"}));
  EXPECT_EQ(log->Count("Exception in ContactRecorder.OnTriggerEnter: boom"), 1u);
  EXPECT_FALSE(ref);
  // 3 s at 2 units per second: neither the exception nor the vanished pit held the body up. By now
  // it would have left the pit, yet no exit line was recorded.
  EXPECT_NEAR(victim->transform().position().x, 6.0f, 0.05f);
}

TEST_F(PhysicsCollision, ALandingCallsEnterWithTheContactAndLiftingOffCallsExit) {
  BoxCollider* floor = Floor();
  Listen(floor);
  GameObject* crate = engine.CreateObject("Crate");
  crate->transform().localPosition = {0, 2, 0};
  crate->AddComponent<BoxCollider>();
  auto* body = crate->AddComponent<Rigidbody>();
  ContactRecorder* crateEars = Listen(body);
  ContactRecorder* floorEars = floor->GetComponent<ContactRecorder>();

  Run(2.0);
  EXPECT_EQ(calls->Take(), (Lines{"Floor.CollisionEnter:Crate", "Crate.CollisionEnter:Floor"}));
  // Each listener gets the normal pointing toward itself, so the two sides see opposite signs.
  EXPECT_NEAR(crateEars->lastNormal.y, 1.0f, 1e-3f);  // from the floor toward the crate
  EXPECT_NEAR(floorEars->lastNormal.y, -1.0f, 1e-3f);
  EXPECT_NEAR(crateEars->lastPoint.y, 0.0f, 0.1f);  // within a step's sinking at landing speed

  body->SetVelocity({0, 8, 0});
  // Short enough that the crate is still in the air at the end; a second landing would add enter
  // lines.
  Run(0.5);
  EXPECT_EQ(calls->Take(), (Lines{"Floor.CollisionExit:Crate", "Crate.CollisionExit:Floor"}));
}

TEST_F(PhysicsCollision, StaticAndKinematicCollidersDoNotCollideWithEachOther) {
  Floor();
  Listen(Box("Wall", {0, 0.5f, 3}));
  GameObject* lift = engine.CreateObject("Lift");
  lift->AddComponent<BoxCollider>();
  lift->AddComponent<Rigidbody>()->isKinematic = true;
  Listen(lift->GetComponent<BoxCollider>());
  Run(0.2);
  lift->transform().localPosition = {0, 0.5f, 3};  // right into the wall and onto the floor
  Run(0.5);
  EXPECT_TRUE(calls->Take().empty());
  // Compared exactly: the lift now fills the same space as the wall, and any push out of it would
  // show here.
  EXPECT_EQ(lift->transform().position(), (Vec3{0, 0.5f, 3}));
}

}  // namespace
}  // namespace morva::physics_test
