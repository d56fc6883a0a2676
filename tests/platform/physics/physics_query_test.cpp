// Queries: ray casts (nearest hit, what it reports, layers, range,
// triggers, origins inside colliders), colliders moved by code seen at once,
// sphere casts and overlap tests.
#include <cmath>
#include <optional>
#include <string>

#include "tests/platform/physics/physics_test_support.h"

namespace morva::physics_test {
namespace {

using PhysicsRaycast = PhysicsTest;
using PhysicsQuery = PhysicsTest;

// Three unit boxes ahead on +z, their near faces at 2.5, 5.5 and 8.5.
class PhysicsCorridor : public PhysicsTest {
 protected:
  PhysicsCorridor() {
    for (auto [name, z] : {std::pair{"Near", 3.0f}, {"Mid", 6.0f}, {"Far", 9.0f}}) {
      BoxCollider* box = Box(name, {0, 0, z});
      box->gameObject().SetTag(name);
    }
  }
  std::string TagOf(const std::optional<RaycastHit>& hit) { return hit ? hit->tag() : "nothing"; }
  GameObject& Object(const char* name) { return *engine.Find(name); }
};

TEST_F(PhysicsCorridor, ARayReportsTheNearestHit) {
  auto hit = physics.Raycast({0, 0, 0}, {0, 0, 1});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->tag(), "Near");
  EXPECT_EQ(&hit->gameObject(), &Object("Near"));
  EXPECT_EQ(hit->collider, Object("Near").GetComponent<BoxCollider>());
  EXPECT_EQ(hit->rigidbody(), nullptr);
  EXPECT_NEAR(hit->distance, 2.5f, 1e-3f);
  EXPECT_NEAR(Distance(hit->point, {0, 0, 2.5f}), 0.0f, 1e-3f);
  EXPECT_NEAR(Distance(hit->normal, {0, 0, -1}), 0.0f, 1e-3f);

  // A long direction vector is a direction: distances stay in world units.
  auto scaled = physics.Raycast({0, 0.2f, 0}, {0, 0, 40});
  ASSERT_TRUE(scaled);
  EXPECT_NEAR(scaled->distance, 2.5f, 1e-3f);

  // From the side, into the middle box.
  auto side = physics.Raycast({-5, 0, 6}, {1, 0, 0});
  ASSERT_TRUE(side);
  EXPECT_EQ(side->tag(), "Mid");
  EXPECT_NEAR(side->point.x, -0.5f, 1e-3f);
  EXPECT_NEAR(Distance(side->normal, {-1, 0, 0}), 0.0f, 1e-3f);
}

TEST_F(PhysicsCorridor, RaycastAllListsEveryHitNearestFirst) {
  auto hits = physics.RaycastAll({0, 0, 0}, {0, 0, 1});
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].tag(), "Near");
  EXPECT_EQ(hits[1].tag(), "Mid");
  EXPECT_EQ(hits[2].tag(), "Far");
  EXPECT_NEAR(hits[2].distance, 8.5f, 1e-3f);
  EXPECT_EQ(physics.RaycastAll({0, 0, 0}, {0, 0, 1}, 6.0f).size(), 2u);
}

TEST_F(PhysicsCorridor, RangeEndsTheRay) {
  struct Case {
    float maxDistance;
    const char* tag;
  };
  for (auto [maxDistance, tag] : {Case{1.0f, "nothing"},
                                  {2.49f, "nothing"},
                                  {2.51f, "Near"},
                                  {1e9f, "Near"},
                                  {INFINITY, "Near"},
                                  {0.0f, "nothing"}})
    EXPECT_EQ(TagOf(physics.Raycast({0, 0, 0}, {0, 0, 1}, maxDistance)), tag) << maxDistance;
}

TEST_F(PhysicsCorridor, LayerMasksChooseWhatTheRaySees) {
  Object("Near").SetLayer(kIgnoreRaycastLayer);
  Object("Mid").SetLayer(5);
  struct Case {
    int mask;
    const char* tag;
  };
  for (auto [mask, tag] : {Case{kDefaultRaycastLayers, "Mid"},
                           {kAllLayers, "Near"},
                           {1 << 5, "Mid"},
                           {1 << 0, "Far"},
                           {1 << 7, "nothing"}})
    EXPECT_EQ(TagOf(physics.Raycast({0, 0, 0}, {0, 0, 1}, INFINITY, mask)), tag) << mask;

  // Layers are read at each query.
  Object("Near").SetLayer(0);
  EXPECT_EQ(TagOf(physics.Raycast({0, 0, 0}, {0, 0, 1})), "Near");
}

TEST_F(PhysicsCorridor, TriggersAreSeenAsTheQueryOrTheWorldSays) {
  Box("Sensor", {0, 0, 1.5f})->isTrigger = true;
  engine.Find("Sensor")->SetTag("Sensor");
  struct Case {
    bool global;
    TriggerQuery query;
    const char* tag;
  };
  for (auto [global, query, tag] : {Case{true, TriggerQuery::UseGlobal, "Sensor"},
                                    {true, TriggerQuery::Ignore, "Near"},
                                    {false, TriggerQuery::UseGlobal, "Near"},
                                    {false, TriggerQuery::Collide, "Sensor"}}) {
    physics.SetQueriesHitTriggers(global);
    EXPECT_EQ(TagOf(physics.Raycast({0, 0, 0}, {0, 0, 1}, INFINITY, kDefaultRaycastLayers, query)), tag)
        << global << " " << static_cast<int>(query);
  }
}

TEST_F(PhysicsCorridor, ARayFromInsideAColliderSeesPastIt) {
  // The eye sits inside the player's capsule and looks one unit ahead.
  Rigidbody* player = Body("Player", {0, 0, 1.8f});
  player->useGravity = false;
  GameObject* eye = engine.CreateObject("Eye", &player->gameObject());
  eye->transform().localPosition = {0, 0.2f, 0};
  auto hit = physics.Raycast(eye->transform().position(), eye->transform().forward(), 1.0f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->tag(), "Near");
  EXPECT_NEAR(hit->distance, 0.7f, 1e-3f);
  // Nor does starting inside a static box hit that box.
  EXPECT_EQ(TagOf(physics.Raycast({0, 0, 3}, {0, 0, 1})), "Mid");
}

TEST_F(PhysicsCorridor, ADoorMovedByCodeIsHitWhereItNowIs) {
  // A hinge with a leaf half a unit to its right, standing across the
  // corridor at z = 1; no rigidbody, moved only by writing transforms.
  GameObject* hinge = engine.CreateObject("Hinge");
  hinge->transform().localPosition = {-0.5f, 0, 1};
  BoxCollider* leaf = Box("Leaf", {0.5f, 0, 0}, {1, 2, 0.1f}, hinge);
  leaf->gameObject().SetTag("Room1");
  engine.Step(1.0 / 60);
  EXPECT_EQ(TagOf(physics.Raycast({0, 0, 0}, {0, 0, 1})), "Room1");

  // Swung open by 90 degrees in this frame: the ray passes; the leaf now
  // stands along the corridor's left side.
  hinge->transform().SetLocalEulerAngles({0, -90, 0});
  EXPECT_EQ(TagOf(physics.Raycast({0, 0, 0}, {0, 0, 1})), "Near");
  auto side = physics.Raycast({2, 0, 1.5f}, {-1, 0, 0});
  ASSERT_TRUE(side);
  EXPECT_EQ(side->tag(), "Room1");
  EXPECT_NEAR(side->point.x, -0.45f, 1e-3f);

  // Moved away between steps, it stays gone through them.
  hinge->transform().localPosition = {-0.5f, 0, 20};
  Run(0.1);
  EXPECT_EQ(TagOf(physics.Raycast({2, 0, 1.5f}, {-1, 0, 0})), "nothing");
}

// Siblings share their parent's pose in the world's sync, and colliders of
// different parents come interleaved: moving one parent moves only its own.
TEST_F(PhysicsCorridor, SiblingsFollowTheirOwnParentWhenParentsInterleave) {
  GameObject* a = engine.CreateObject("DoorA");
  GameObject* b = engine.CreateObject("DoorB");
  a->transform().localPosition = {0, 0, 3};
  b->transform().localPosition = {0, 0, 6};
  Box("A1", {-2, 0, 0}, {0.5f, 2, 0.1f}, a)->gameObject().SetTag("A1");
  Box("B1", {2, 0, 0}, {0.5f, 2, 0.1f}, b)->gameObject().SetTag("B1");
  Box("A2", {2, 0, 0}, {0.5f, 2, 0.1f}, a)->gameObject().SetTag("A2");
  Box("B2", {-2, 0, 0}, {0.5f, 2, 0.1f}, b)->gameObject().SetTag("B2");
  engine.Step(1.0 / 60);
  auto hitAt = [&](float x) { return TagOf(physics.Raycast({x, 0, 0}, {0, 0, 1}, 20)); };
  EXPECT_EQ(hitAt(-2), "A1");
  EXPECT_EQ(hitAt(2), "A2");

  a->transform().localPosition = {0, 0, 12};  // A now stands behind B
  EXPECT_EQ(hitAt(-2), "B2");
  EXPECT_EQ(hitAt(2), "B1");
  b->transform().SetLocalEulerAngles({0, 180, 0});  // B turned about its centre: its leaves swap sides
  EXPECT_EQ(hitAt(-2), "B1");
  EXPECT_EQ(hitAt(2), "B2");
}

// Between queries with nothing moved, a collider whose ancestors change is
// still hit where it stands: a grandparent moved, its parent put under
// another object, that object destroyed.
TEST_F(PhysicsCorridor, ACollidersAncestorsAreFollowedThroughEveryChange) {
  GameObject* grand = engine.CreateObject("Grand");
  GameObject* parent = engine.CreateObject("Parent", grand);
  GameObject* other = engine.CreateObject("Other");
  grand->transform().localPosition = {5, 0, 0};
  other->transform().localPosition = {-5, 0, 0};
  Box("Leaf", {0, 0, 1}, {1, 1, 0.1f}, parent)->gameObject().SetTag("Leaf");
  engine.Step(1.0 / 60);
  auto hitAt = [&](float x) { return TagOf(physics.Raycast({x, 0, 0}, {0, 0, 1}, 20)); };
  EXPECT_EQ(hitAt(5), "Leaf");
  EXPECT_EQ(hitAt(5), "Leaf");  // a second query with nothing moved

  grand->transform().localPosition = {0, 0, 0};
  EXPECT_EQ(hitAt(5), "nothing");
  EXPECT_EQ(hitAt(0), "Leaf");

  parent->SetParent(other, false);
  EXPECT_EQ(hitAt(0), "Near");
  EXPECT_EQ(hitAt(-5), "Leaf");

  engine.Destroy(other);
  engine.Step(1.0 / 60);
  EXPECT_EQ(hitAt(-5), "nothing");
  EXPECT_EQ(hitAt(0), "Near");
}

TEST_F(PhysicsRaycast, HitsOnARigidbodyNameTheColliderThatWasHit) {
  GameObject* cart = engine.CreateObject("Cart");
  auto* base = cart->AddComponent<BoxCollider>();
  auto* handle = cart->AddComponent<CapsuleCollider>();
  handle->center = {0, 3, 0};
  auto* body = cart->AddComponent<Rigidbody>();
  body->useGravity = false;
  auto low = physics.Raycast({5, 0, 0}, {-1, 0, 0});
  auto high = physics.Raycast({5, 3, 0}, {-1, 0, 0});
  ASSERT_TRUE(low && high);
  EXPECT_EQ(low->collider, base);
  EXPECT_EQ(high->collider, handle);
  EXPECT_EQ(high->rigidbody(), body);
  EXPECT_NEAR(high->point.x, 0.5f, 1e-3f);
}

TEST_F(PhysicsQuery, ASphereCastFromInsideTheCapsuleFindsTheGround) {
  Floor();
  Rigidbody* player = Body("Player", {0, 1, 0});
  player->SetFreezeRotation(true);
  Run(0.5);
  const Vec3 feet = player->transform().position();
  auto ground = physics.SphereCast(feet, 0.45f, {0, -1, 0}, 0.6f, kAllLayers, TriggerQuery::Ignore);
  ASSERT_TRUE(ground);
  EXPECT_EQ(ground->gameObject().name(), "Floor");
  EXPECT_NEAR(ground->distance, feet.y - 0.45f, 0.01f);
  EXPECT_NEAR(ground->point.y, 0.0f, 0.01f);
  EXPECT_NEAR(ground->normal.y, 1.0f, 1e-3f);

  player->transform().localPosition = {0, 3, 0};  // jumped
  EXPECT_FALSE(physics.SphereCast(player->transform().position(), 0.45f, {0, -1, 0}, 0.6f));
}

TEST_F(PhysicsQuery, OverlapTestsFindWhatTouchesTheShape) {
  Floor();
  BoxCollider* wall = Box("Wall", {0, 1, 3}, {4, 2, 1});
  Box("Sensor", {-5, 1, 0})->isTrigger = true;
  struct Case {
    const char* what;
    Vec3 start, end;
    float radius;
    bool hits;
  };
  const Case cases[] = {
      {"sphere in the air", {0, 1, 0}, {0, 1, 0}, 0.5f, false},
      {"sphere on the floor", {0, 0.4f, 0}, {0, 0.4f, 0}, 0.5f, true},
      {"sphere in the wall", {0, 1, 3}, {0, 1, 3}, 0.1f, true},
      {"capsule short of the wall", {0, 1, 0}, {0, 1, 1.9f}, 0.5f, false},
      {"capsule reaching the wall", {0, 1, 0}, {0, 1, 2.2f}, 0.5f, true},
      {"capsule in the trigger", {-5, 1, -1}, {-5, 1, 1}, 0.2f, true},
  };
  for (const Case& c : cases) {
    const bool hits = c.start == c.end ? physics.CheckSphere(c.start, c.radius, kAllLayers)
                                       : physics.CheckCapsule(c.start, c.end, c.radius, kAllLayers);
    EXPECT_EQ(hits, c.hits) << c.what;
  }
  EXPECT_FALSE(physics.CheckCapsule({-5, 1, -1}, {-5, 1, 1}, 0.2f, kAllLayers, TriggerQuery::Ignore));

  auto touching = physics.OverlapSphere({0, 0.4f, 2.3f}, 0.5f);
  ASSERT_EQ(touching.size(), 2u);
  EXPECT_TRUE(touching[0] == wall || touching[1] == wall);
}

TEST_F(PhysicsQuery, BadQueriesFindNothingAndLogOnce) {
  Box("Wall", {0, 0, 3});
  const float nan = std::nanf("");
  EXPECT_FALSE(physics.Raycast({0, 0, 0}, {0, 0, 0}));
  EXPECT_FALSE(physics.Raycast({nan, 0, 0}, {0, 0, 1}));
  EXPECT_FALSE(physics.Raycast({0, 0, 0}, {0, 0, 1}, -1.0f));
  EXPECT_TRUE(physics.RaycastAll({0, 0, 0}, {0, 0, 0}).empty());
  EXPECT_FALSE(physics.SphereCast({0, 0, 0}, -1, {0, 0, 1}));
  EXPECT_FALSE(physics.CheckSphere({0, 0, 3}, nan));
  EXPECT_EQ(log->Count("Physics:"), 1u);
  EXPECT_TRUE(physics.Raycast({0, 0, 0}, {0, 0, 1}));
}

}  // namespace
}  // namespace morva::physics_test
