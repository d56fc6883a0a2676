// Colliders and rigidbodies coming and going: active and enabled flags,
// destruction, field changes, installing the world late, and the
// components as scene files set them.
#include <memory>
#include <string>

#include "platform/scene/registry.h"
#include "platform/scene/scene_file.h"
#include "tests/platform/physics/physics_test_support.h"

namespace morva::physics_test {
namespace {

using PhysicsLifecycle = PhysicsTest;
using PhysicsSceneData = PhysicsTest;

// Casts straight down the line x = z = 0 from y = 10 with the default layers and trigger setting,
// so the tests place what they look for on that line. A collider that encloses the starting point
// would not be hit.
bool HitsSomething(PhysicsWorld& physics) { return physics.Raycast({0, 10, 0}, {0, -1, 0}).has_value(); }

TEST_F(PhysicsLifecycle, ColliderLeavesTheWorldWhileSwitchedOffAndComesBack) {
  struct Case {
    const char* how;
    void (*off)(BoxCollider&);
    void (*on)(BoxCollider&);
  };
  // Every `on` must fully undo its `off`, because all cases share one bed and each begins by
  // checking that it is back in the world.
  const Case cases[] = {
      {"object deactivated", [](BoxCollider& b) { b.gameObject().SetActive(false); },
       [](BoxCollider& b) { b.gameObject().SetActive(true); }},
      {"parent deactivated", [](BoxCollider& b) { b.gameObject().parent()->SetActive(false); },
       [](BoxCollider& b) { b.gameObject().parent()->SetActive(true); }},
      {"collider disabled", [](BoxCollider& b) { b.SetEnabled(false); },
       [](BoxCollider& b) { b.SetEnabled(true); }},
  };
  GameObject* room = engine.CreateObject("Room");
  // The bed hangs under a room so that one case can switch it off through its parent, leaving its
  // own flag alone.
  BoxCollider* bed = Box("Bed", {0, 0, 0}, Vec3::One(), room);
  for (const Case& c : cases) {
    ASSERT_TRUE(HitsSomething(physics)) << c.how;
    EXPECT_EQ(physics.bodyCount(), 1u) << c.how;
    c.off(*bed);
    EXPECT_FALSE(HitsSomething(physics)) << c.how;  // at once, in the same frame
    EXPECT_EQ(physics.bodyCount(), 0u) << c.how;
    // Steps must not bring a switched-off collider back.
    Run(0.1);
    EXPECT_FALSE(HitsSomething(physics)) << c.how;
    c.on(*bed);
    EXPECT_TRUE(HitsSomething(physics)) << c.how;
  }
}

TEST_F(PhysicsLifecycle, DestroyedCollidersAndObjectsLeaveAtTheEndOfTheFrame) {
  struct Case {
    const char* what;
    bool wholeObject;
  };
  for (auto [what, wholeObject] : {Case{"object", true}, {"collider", false}}) {
    BoxCollider* box = Box("Table", {0, 0, 0});
    auto hit = physics.Raycast({0, 10, 0}, {0, -1, 0});
    ASSERT_TRUE(hit) << what;
    // A Ref becomes empty when its target is destroyed, so it can be tested afterwards where a
    // plain pointer could not.
    Ref<Collider> held = hit->collider;
    if (wholeObject)
      engine.Destroy(&box->gameObject());
    else
      engine.Destroy(box);
    EXPECT_TRUE(HitsSomething(physics)) << what;  // still there until the frame ends
    engine.Step(1.0 / 60);
    EXPECT_FALSE(held) << what;
    EXPECT_FALSE(HitsSomething(physics)) << what;
    EXPECT_EQ(physics.bodyCount(), 0u) << what;
    // Destroying only the collider leaves the object behind, so it is removed here; the
    // zero-length step below carries that out.
    if (!wholeObject) engine.Destroy(engine.Find("Table"));
    engine.Step(0);
  }
}

TEST_F(PhysicsLifecycle, ADisabledRigidbodyLeavesItsColliderStaticAndKeepsItsSpeed) {
  Rigidbody* body = Body("Falling", {0, 10, 0});
  // The fall has to exceed the capsule's half height of 1. Otherwise the ray of HitsSomething,
  // which starts at y = 10, would begin inside the body and miss it.
  Run(0.5);
  const float speed = body->velocity().y;
  body->SetEnabled(false);
  Run(0.5);
  const Vec3 held = body->transform().position();
  Run(0.5);
  EXPECT_EQ(body->transform().position(), held);
  EXPECT_FALSE(body->simulated());
  EXPECT_TRUE(HitsSomething(physics));

  body->SetEnabled(true);
  Run(0.05);
  // Speeds are negative on the way down, so less means faster. From rest, 0.05 s of falling gives
  // only a tenth of what 0.5 s gave, so this fails if the speed was lost while disabled.
  EXPECT_LT(body->velocity().y, speed);  // falls on from the speed it had
  EXPECT_LT(body->transform().position().y, held.y);
}

TEST_F(PhysicsLifecycle, ChangedFieldsReshapeTheColliderAtTheNextStepOrSync) {
  BoxCollider* box = Box("Cabinet", {0, 0, 0});
  auto top = [this] {
    // Triggers are ignored so that the last check can tell a solid box from one turned into a
    // trigger. The result is empty on a miss.
    return physics.Raycast({0, 10, 0}, {0, -1, 0}, INFINITY, kAllLayers, TriggerQuery::Ignore);
  };
  EXPECT_NEAR(top()->point.y, 0.5f, 1e-3f);
  box->size = {1, 4, 1};
  // A changed field needs a step or SyncTransforms() before queries see it. Half of the new height
  // 4 puts the top at y = 2.
  engine.Step(0.02);
  EXPECT_NEAR(top()->point.y, 2.0f, 1e-3f);
  box->center = {0, 1, 0};
  physics.SyncTransforms();
  // Centre 1 plus half height 2.
  EXPECT_NEAR(top()->point.y, 3.0f, 1e-3f);
  box->transform().localScale = {1, 0.5f, 1};  // a transform: seen by the next query
  // The scale applies to the centre as well as the size: (1 + 2) * 0.5 = 1.5.
  EXPECT_NEAR(top()->point.y, 1.5f, 1e-3f);
  box->isTrigger = true;
  physics.SyncTransforms();
  EXPECT_FALSE(top());
}

TEST_F(PhysicsLifecycle, UnusableShapeValuesAreReplacedWithOneLogLine) {
  BoxCollider* box = Box("Crate", {0, 0, 0}, {-2, 2, 2});
  EXPECT_NEAR(physics.Raycast({0, 10, 0}, {0, -1, 0})->point.y, 1.0f, 1e-3f);
  // The negative width counts by its magnitude: 2 wide, so the face is at x = 1.
  EXPECT_NEAR(physics.Raycast({10, 0, 0}, {-1, 0, 0})->point.x, 1.0f, 1e-3f);
  box->size.y = std::nanf("");
  Run(0.1);
  // The NaN height is replaced by 1, which puts the top at 0.5.
  EXPECT_NEAR(physics.Raycast({0, 10, 0}, {0, -1, 0})->point.y, 0.5f, 1e-3f);
  // One line in total for this collider, after both the negative size and the NaN.
  EXPECT_EQ(log->Count("BoxCollider /Crate"), 1u);
}

TEST_F(PhysicsLifecycle, AWorldInstalledLateTakesInTheCollidersAlreadyThere) {
  // A separate engine, because the fixture's already has its physics world.
  Engine late{Engine::Options{std::make_unique<ManualClock>()}};
  GameObject* wall = late.CreateObject("Wall");
  wall->AddComponent<BoxCollider>();
  GameObject* off = late.CreateObject("Off");
  off->AddComponent<BoxCollider>();
  off->transform().localPosition = {5, 0, 0};
  off->SetActive(false);
  PhysicsWorld& world = PhysicsWorld::Install(late);
  // Installing again returns the world that is already there.
  EXPECT_EQ(&PhysicsWorld::Install(late), &world);
  // Only the active wall counts; the other box joins as soon as its object is activated, without a
  // step.
  EXPECT_EQ(world.bodyCount(), 1u);
  EXPECT_TRUE(world.Raycast({0, 10, 0}, {0, -1, 0}));
  off->SetActive(true);
  EXPECT_EQ(world.bodyCount(), 2u);
}

// Builds scene text into the engine, as a scene load would.
class TextScene final : public SceneProvider {
 public:
  // The registry is kept by reference, so it must outlive the provider and the builders it
  // returns.
  TextScene(std::string text, const ComponentRegistry& registry)
      : text_(std::move(text)), registry_(registry) {}
  // Parsing happens here and building later, in the returned Builder. The requested scene name is
  // not looked at: the same text is served for any name. A parse error fails the test and returns
  // no builder.
  std::optional<Builder> Prepare(std::string_view) override {
    SceneParseResult parsed = ParseSceneText(text_, "scenes/Ward.json", registry_);
    if (!parsed.document) {
      ADD_FAILURE() << parsed.error;
      return std::nullopt;
    }
    auto doc = parsed.document;
    const ComponentRegistry& registry = registry_;
    // Captures the document and the registry instead of `this`, so the builder does not reach back
    // into the provider when it runs.
    return Builder([doc, &registry](Engine& e) { BuildScene(e, *doc, registry, "scenes/Ward.json"); });
  }

 private:
  std::string text_;
  const ComponentRegistry& registry_;
};

TEST_F(PhysicsSceneData, SceneFilesSetEveryFieldByName) {
  ComponentRegistry registry;
  // Types must be registered before the scene is loaded, since the parser is given this registry
  // to resolve the component names in the text.
  RegisterPhysicsComponents(registry);
  registry.Add<ContactRecorder>();
  engine.SetSceneProvider(std::make_shared<TextScene>(R"({ "objects": [
    { "name": "Floor", "position": [0, -0.5, 0],
      "components": [ { "type": "BoxCollider", "fields": { "size": [20, 1, 20], "friction": 0 } } ] },
    { "name": "Exit", "tag": "Complete", "layer": 2, "position": [4, 1, 0],
      "components": [ { "type": "BoxCollider", "fields": { "isTrigger": true, "center": [0, 0.5, 0] } },
                      { "type": "ContactRecorder" } ] },
    { "name": "Player", "position": [0, 1, 0],
      "components": [
        { "type": "CapsuleCollider", "fields": { "radius": 0.4, "height": 1.8, "direction": 1 } },
        { "type": "Rigidbody", "fields": { "mass": 70, "freezeRotation": true, "drag": 0,
                                           "velocity": [2, 0, 0], "useGravity": true, "isKinematic": false } } ] } ] })",
                                                      registry));
  ASSERT_TRUE(engine.LoadSceneNow("Ward"));

  auto* floor = engine.Find("Floor")->GetComponent<BoxCollider>();
  EXPECT_EQ(floor->size, (Vec3{20, 1, 20}));
  EXPECT_FLOAT_EQ(floor->friction, 0.0f);
  auto* exit = engine.Find("Exit")->GetComponent<BoxCollider>();
  EXPECT_TRUE(exit->isTrigger);
  EXPECT_EQ(exit->center, (Vec3{0, 0.5f, 0}));
  auto* capsule = engine.Find("Player")->GetComponent<CapsuleCollider>();
  EXPECT_FLOAT_EQ(capsule->radius, 0.4f);
  EXPECT_FLOAT_EQ(capsule->height, 1.8f);
  auto* body = engine.Find("Player")->GetComponent<Rigidbody>();
  EXPECT_FLOAT_EQ(body->mass, 70);
  EXPECT_TRUE(body->freezeRotation());
  // Read before any step runs, while it is still exactly the value from the file.
  EXPECT_EQ(body->velocity(), (Vec3{2, 0, 0}));

  // The player slides into the exit zone; the zone's layer hides it from
  // default ray casts only.
  Run(2.0);
  // The zone spans x = 3.5 to 4.5. With radius 0.4 the player enters at x = 3.1, after about 1.55
  // s, and is near x = 4 after 2 s, so no exit is due. Only the exit has a recorder, hence one
  // line.
  EXPECT_EQ(calls->Take(), (std::vector<std::string>{"Exit.TriggerEnter:Player"}));
  // z = 0.45 is inside the zone's half width of 0.5 but outside the player's radius of 0.4. The
  // ray ends at y = 1.5, below the zone's top at y = 2 and above the floor, so the zone is all it
  // can meet.
  EXPECT_FALSE(physics.Raycast({4, 5, 0.45f}, {0, -1, 0}, 3.5f));
  EXPECT_TRUE(physics.Raycast({4, 5, 0.45f}, {0, -1, 0}, 3.5f, kAllLayers));
}

}  // namespace
}  // namespace morva::physics_test
