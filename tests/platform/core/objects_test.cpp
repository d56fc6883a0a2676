// Game objects: their plain state, the hierarchy, the hook order of their
// behaviours, deferred destruction, finding them and keeping them alive.
#include <cstdint>

#include "tests/platform/core/core_test_support.h"

namespace morva::core_test {
namespace {

using Lines = std::vector<std::string>;

using CoreObjects = CoreTest;
using CoreHooks = CoreTest;
using CoreDestroy = CoreTest;
using CoreFind = CoreTest;

// ---- Plain state and hierarchy ---------------------------------------------

TEST_F(CoreObjects, NewObjectHasTheDefaults) {
  // Without a parent argument the object becomes a root of the active scene, which is why its path
  // is just a slash and its name.
  GameObject* g = engine.CreateObject("Lantern");
  EXPECT_EQ(g->name(), "Lantern");
  EXPECT_EQ(g->tag(), "Untagged");
  EXPECT_TRUE(g->CompareTag("Untagged"));
  EXPECT_EQ(g->layer(), 0);
  EXPECT_TRUE(g->activeSelf());
  EXPECT_TRUE(g->activeInHierarchy());
  EXPECT_EQ(g->parent(), nullptr);
  EXPECT_EQ(g->childCount(), 0u);
  EXPECT_TRUE(g->components().empty());
  EXPECT_EQ(g->sceneId(), engine.activeSceneId());
  EXPECT_EQ(g->path(), "/Lantern");

  g->SetTag("Player");
  g->SetLayer(2);  // the layer ray casts ignore
  g->SetName("Torch");
  EXPECT_TRUE(g->CompareTag("Player"));
  EXPECT_FALSE(g->CompareTag("Untagged"));
  EXPECT_EQ(g->layer(), 2);
  EXPECT_EQ(g->name(), "Torch");
}

TEST_F(CoreObjects, ChildrenKeepCreationOrder) {
  GameObject* house = engine.CreateObject("House");
  for (const char* n : {"Kitchen", "Attic", "Cellar"}) engine.CreateObject(n, house);
  ASSERT_EQ(house->childCount(), 3u);

  struct Case {
    size_t index;
    const char* name;  // null: no child there
  };
  // An index past the end gives null. SIZE_MAX is tried as well because a bounds check that added
  // one to the index would wrap to 0 and let it through.
  for (auto c :
       {Case{0, "Kitchen"}, Case{1, "Attic"}, Case{2, "Cellar"}, Case{3, nullptr}, Case{SIZE_MAX, nullptr}}) {
    GameObject* child = house->GetChild(c.index);
    if (!c.name) {
      EXPECT_EQ(child, nullptr) << "index " << c.index;
      continue;
    }
    ASSERT_NE(child, nullptr) << "index " << c.index;
    EXPECT_EQ(child->name(), c.name);
    EXPECT_EQ(child->parent(), house);
    EXPECT_EQ(child->root(), house);
    EXPECT_EQ(child->path(), std::string("/House/") + c.name);
  }
}

TEST_F(CoreObjects, ActiveInHierarchyNeedsEveryAncestorActive) {
  GameObject* root = engine.CreateObject("Root");
  GameObject* mid = engine.CreateObject("Mid", root);
  GameObject* leaf = engine.CreateObject("Leaf", mid);
  // Each bit of the mask is one object's own flag, so the eight values cover all combinations.
  // Mask 5, for example, has root and leaf on and mid off: the leaf's own flag stays true, yet it
  // is not active in the hierarchy. The objects are reused, so each round also starts from the
  // flags of the one before.
  for (int mask = 0; mask < 8; ++mask) {
    const bool r = mask & 1, m = mask & 2, l = mask & 4;
    root->SetActive(r);
    mid->SetActive(m);
    leaf->SetActive(l);
    EXPECT_EQ(leaf->activeSelf(), l) << "root " << r << " mid " << m << " leaf " << l;
    EXPECT_EQ(mid->activeInHierarchy(), r && m) << "root " << r << " mid " << m;
    EXPECT_EQ(leaf->activeInHierarchy(), r && m && l) << "root " << r << " mid " << m << " leaf " << l;
  }
}

TEST_F(CoreObjects, ComponentsAreFoundByTypeOrBaseType) {
  GameObject* g = engine.CreateObject("Crate");
  EXPECT_EQ(g->GetComponent<Recorder>(), nullptr);
  // The order of adding matters: both components derive from Behaviour, and a lookup by that base
  // must return the one added first, while GetComponents lists both in this order.
  auto* quiet = g->AddComponent<Quiet>();
  auto* rec = g->AddComponent<Recorder>();
  EXPECT_EQ(g->GetComponent<Recorder>(), rec);
  EXPECT_EQ(g->GetComponent<Behaviour>(), quiet) << "first component deriving from the type";
  EXPECT_EQ(g->GetComponents<Behaviour>(), (std::vector<Behaviour*>{quiet, rec}));
  EXPECT_EQ(&rec->gameObject(), g);
  EXPECT_EQ(rec->GetComponent<Quiet>(), quiet);
}

// ---- Hook order ------------------------------------------------------------

TEST_F(CoreHooks, LifecycleRunsInOrder) {
  Recorder* r = Spawn<Recorder>("A");
  GameObject* a = &r->gameObject();
  EXPECT_EQ(trace->Take(), (Lines{"A.Awake", "A.OnEnable"})) << "inside AddComponent";

  // Start and Update come before the fixed steps of the same frame. At 0.02 a step, 0.05 pays for
  // two and leaves 0.01 over for later frames.
  engine.Step(0.05);  // two fixed steps' worth of game time
  EXPECT_EQ(trace->Take(), (Lines{"A.Start", "A.Update", "A.FixedUpdate", "A.FixedUpdate"}));

  // The carried time is now 0.01 + 0.005 = 0.015. The three steps of 0.001 further down raise it
  // to 0.018, still under 0.02, so no FixedUpdate can turn up in the later expectations.
  // Lengthening one of these steps would change that.
  engine.Step(0.005);  // not enough for another fixed step
  EXPECT_EQ(trace->Take(), (Lines{"A.Update"}));

  a->SetActive(false);
  EXPECT_EQ(trace->Take(), (Lines{"A.OnDisable"}));
  engine.Step(0.001);
  EXPECT_EQ(trace->Take(), Lines{}) << "an inactive object gets no per-frame steps";

  // Activating and toggling call the hooks at once, within the setter, so all three lines are
  // there before the next Step.
  a->SetActive(true);
  r->SetEnabled(false);
  r->SetEnabled(true);
  EXPECT_EQ(trace->Take(), (Lines{"A.OnEnable", "A.OnDisable", "A.OnEnable"}));
  engine.Step(0.001);
  EXPECT_EQ(trace->Take(), (Lines{"A.Update"})) << "Start runs only once";

  // The request is only noted here. The object still gets its Update in the coming frame, and
  // OnDisable precedes OnDestroy when the frame ends.
  engine.Destroy(a);
  engine.Step(0.001);
  EXPECT_EQ(trace->Take(), (Lines{"A.Update", "A.OnDisable", "A.OnDestroy"}));
}

TEST_F(CoreHooks, AwakeWaitsUntilTheObjectIsActiveInTheHierarchy) {
  struct Case {
    const char* name;
    bool enabled;
    // The hooks expected when the parent is first activated, in the frame after that, and when the
    // parent is switched off and on again.
    Lines onActivation, nextFrame, onCycle;
  };
  for (const auto& c : {
           Case{"enabled",
                true,
                {"C.Awake", "C.OnEnable"},
                {"C.Start", "C.Update"},
                {"C.OnDisable", "C.OnEnable"}},
           Case{"disabled", false, {"C.Awake"}, {}, {}},
       }) {
    // Each case has its own engine but writes to the fixture's shared trace, so the trace must be
    // empty whenever a case begins.
    auto e = NewEngine(trace);
    GameObject* parent = e->CreateObject("P");
    parent->SetActive(false);
    auto* r = e->CreateObject("C", parent)->AddComponent<Recorder>();
    // Disabling holds back OnEnable, Start and Update but not Awake, which depends on the object
    // being active and not on the behaviour's own flag.
    r->SetEnabled(c.enabled);
    EXPECT_EQ(trace->Take(), Lines{}) << c.name << ": no hooks while the parent is inactive";

    parent->SetActive(true);
    EXPECT_EQ(trace->Take(), c.onActivation) << c.name;
    e->Step(0.001);
    EXPECT_EQ(trace->Take(), c.nextFrame) << c.name;
    parent->SetActive(false);
    parent->SetActive(true);
    EXPECT_EQ(trace->Take(), c.onCycle) << c.name << ": Awake does not run again";
    // Ending the engine here puts anything its teardown records into the trace now, where the next
    // line drops it, and not into the first comparison of the next case.
    e.reset();
    trace->Take();
  }
}

TEST_F(CoreHooks, StartRunsInTheFrameAfterTheBehaviourIsAdded) {
  Scripted* spawner = Spawn<Scripted>("Spawner");
  bool spawned = false;
  spawner->onUpdate = [&] {
    // The hook runs in each frame, so the flag keeps the second Step from creating another object
    // whose lines would spoil the comparison.
    if (spawned) return;
    spawned = true;
    // Awake and OnEnable run inside this call, in the middle of the frame. Start and the first
    // Update wait for the next Step, even though this frame is not over yet.
    engine.CreateObject("B")->AddComponent<Recorder>();
  };
  engine.Step(0.001);
  EXPECT_EQ(trace->Take(), (Lines{"B.Awake", "B.OnEnable"}));
  engine.Step(0.001);
  EXPECT_EQ(trace->Take(), (Lines{"B.Start", "B.Update"}));
}

TEST_F(CoreHooks, StartWaitsUntilTheBehaviourIsEnabled) {
  Recorder* r = Spawn<Recorder>("A");
  r->SetEnabled(false);
  trace->Take();
  // Awake already ran in Spawn, and its line was dropped above. Two idle frames show that a
  // disabled behaviour does not use up its Start: it is still owed when the behaviour is enabled.
  engine.Step(0.001);
  engine.Step(0.001);
  EXPECT_EQ(trace->Take(), Lines{});
  r->SetEnabled(true);
  engine.Step(0.001);
  EXPECT_EQ(trace->Take(), (Lines{"A.OnEnable", "A.Start", "A.Update"}));
}

TEST_F(CoreHooks, FixedStepsFollowGameTime) {
  struct Case {
    const char* name;
    std::vector<double> frames;
    float scale;
    size_t steps;
  };
  // The count is the scaled time divided by 0.02, rounded down: 0.05 at double speed is 0.1 and
  // gives 5. A frame of 1.0 is cut to about 0.333, which gives 16 and not 50. At scale 0 no game
  // time passes, so no steps fall due.
  for (const auto& c : {
           Case{"short frame: none", {0.01}, 1, 0},
           Case{"exactly one step", {0.02}, 1, 1},
           Case{"remainder carries over", {0.01, 0.01}, 1, 1},
           Case{"several in one frame", {0.05}, 1, 2},
           Case{"long frame is capped at a third of a second", {1.0}, 1, 16},
           Case{"double speed", {0.05}, 2, 5},
           Case{"frozen", {0.1, 0.1}, 0, 0},
       }) {
    auto e = NewEngine(trace);
    e->CreateObject("A")->AddComponent<Recorder>();
    e->time().SetTimeScale(c.scale);
    EXPECT_FLOAT_EQ(e->time().fixedDeltaTime(), 0.02f);
    for (double dt : c.frames) e->Step(dt);
    EXPECT_EQ(Matching(trace->Take(), "FixedUpdate").size(), c.steps) << c.name;
  }
}

TEST_F(CoreHooks, BehaviourWithoutAwakeNeverGetsOnDestroy) {
  GameObject* g = engine.CreateObject("Dormant");
  // The object must be inactive before the component is added; on an active one Awake would run
  // inside AddComponent, and OnDestroy would then be due.
  g->SetActive(false);
  g->AddComponent<Recorder>();
  engine.Destroy(g);
  engine.Step(0.001);
  EXPECT_EQ(trace->Take(), Lines{});
}

// ---- Deferred destruction --------------------------------------------------

TEST_F(CoreDestroy, TakesEffectAtTheEndOfTheFrame) {
  Scripted* killer = Spawn<Scripted>("Killer");
  Recorder* victim = Spawn<Recorder>("Victim");
  Recorder* child = Spawn<Recorder>("Child", &victim->gameObject());
  // The plain address is kept to compare with what the late lookup found. It must not be
  // dereferenced once the frame has ended, whereas the Ref handles can still be asked whether
  // their target lives.
  GameObject* victimObject = &victim->gameObject();
  Ref<GameObject> victimRef = victimObject, childRef = &child->gameObject();
  Ref<Recorder> victimComp = victim, childComp = child;
  // One frame gets Start and the first Update out of the way, so the trace below holds just the
  // lines of the frame in which the destruction is requested.
  engine.Step(0.001);
  trace->Take();

  killer->onUpdate = [&] { engine.Destroy(&victim->gameObject()); };
  // These values are recorded during the frame, because by the time Step returns the objects are
  // gone and the moment between request and removal can no longer be observed.
  struct Seen {
    GameObject* found = nullptr;
    bool refAlive = false, pending = false;
  } late;
  engine.AddSystem(Phase::Late, [&] {
    late.found = engine.Find("Victim");
    late.refAlive = static_cast<bool>(childComp);
    late.pending = victimRef->destroyPending();
  });
  engine.Step(0.001);

  EXPECT_EQ(late.found, victimObject) << "still findable until the frame ends";
  EXPECT_TRUE(late.refAlive);
  EXPECT_TRUE(late.pending);
  // This reads the lines without draining them, since the OnDestroy count below needs the same
  // ones. That next check uses Take and leaves the trace empty.
  EXPECT_EQ(Matching(trace->lines, ".Update"), (Lines{"Victim.Update", "Child.Update"}))
      << "hooks still run in the frame of the call";
  // Only the victim was named in the request, but its child goes with it, so there are two
  // OnDestroy lines and the child's handles turn null as well.
  EXPECT_EQ(Matching(trace->Take(), "OnDestroy").size(), 2u);
  EXPECT_FALSE(victimRef);
  EXPECT_FALSE(childRef);
  EXPECT_FALSE(victimComp);
  EXPECT_FALSE(childComp);
  // A handle whose target has gone tests false like one that was never assigned; wasSet tells the
  // two apart.
  EXPECT_TRUE(victimRef.wasSet());
  EXPECT_EQ(engine.Find("Victim"), nullptr);
  EXPECT_EQ(engine.FindPath("/Victim/Child"), nullptr);

  // The hook dereferences victim, which no longer exists, so it has to be taken away before the
  // engine steps again.
  killer->onUpdate = nullptr;
  engine.Step(0.001);
  EXPECT_EQ(trace->Take(), Lines{}) << "nothing of it runs again";
}

TEST_F(CoreDestroy, HandlesStayNullWhenTheSlotIsReused) {
  Ref<GameObject> gone = engine.CreateObject("Gone");
  Ref<Recorder> goneComponent = gone->AddComponent<Recorder>();
  engine.Destroy(gone.Get());
  engine.Step(0.001);
  std::vector<Ref<GameObject>> fresh;
  // Several new objects are made so that the freed slot is likely to be taken again, and one gets
  // a Recorder for the same reason. The old handles must not come to life and point at the
  // newcomers.
  for (int i = 0; i < 8; ++i) fresh.push_back(engine.CreateObject("New" + std::to_string(i)));
  fresh.front()->AddComponent<Recorder>();
  EXPECT_FALSE(gone);
  EXPECT_FALSE(goneComponent);
  EXPECT_FALSE(gone == fresh.front());
  for (auto& r : fresh) EXPECT_TRUE(r);
  EXPECT_EQ(Ref<GameObject>(), Ref<GameObject>(nullptr));
  EXPECT_FALSE(Ref<GameObject>().wasSet());
}

TEST_F(CoreDestroy, RepeatedOrOverlappingRequestsAreHarmless) {
  struct Case {
    const char* name;
    // Makes the overlapping requests for one case. They are all queued before the Step that
    // follows, so the engine has to sort out the duplicates within a single frame.
    std::function<void(Engine&, GameObject* parent, GameObject* child)> destroy;
  };
  for (const auto& c : {
           Case{"object twice",
                [](Engine&e, GameObject*p, GameObject*) {
                  e.Destroy(p);
                  e.Destroy(p);
                }},
           Case{"child, then parent",
                [](Engine&e, GameObject*p, GameObject*ch) {
                  e.Destroy(ch);
                  e.Destroy(p);
                }},
           Case{"parent, then child",
                [](Engine&e, GameObject*p, GameObject*ch) {
                  e.Destroy(p);
                  e.Destroy(ch);
                }},
           Case{"components, then object",
                [](Engine&e, GameObject*p, GameObject*ch) {
                  // The child's component is requested directly and is also doomed through its
                  // object, whose parent is destroyed. Its OnDestroy must still run once, as must
                  // that of the parent's component, which is requested twice and then goes with
                  // its object.
                  e.Destroy(ch->GetComponent<Recorder>());
                  e.Destroy(p->GetComponent<Recorder>());
                  e.Destroy(p->GetComponent<Recorder>());
                  e.Destroy(p);
                }},
       }) {
    auto e = NewEngine(trace);
    GameObject* parent = e->CreateObject("P");
    parent->AddComponent<Recorder>();
    GameObject* child = e->CreateObject("C", parent);
    child->AddComponent<Recorder>();
    Ref<GameObject> p = parent, ch = child;
    // Drops the Awake and OnEnable lines of the setup, along with anything the previous case's
    // engine recorded when it went out of scope.
    trace->Take();

    c.destroy(*e, parent, child);
    e->Step(0.001);
    auto lines = trace->Take();
    EXPECT_EQ(Matching(lines, "P.OnDestroy").size(), 1u) << c.name;
    EXPECT_EQ(Matching(lines, "C.OnDestroy").size(), 1u) << c.name;
    EXPECT_FALSE(p) << c.name;
    EXPECT_FALSE(ch) << c.name;
    EXPECT_TRUE(e->SceneRoots(e->activeSceneId()).empty()) << c.name;
  }
}

TEST_F(CoreDestroy, DestroyingAComponentLeavesTheObject) {
  GameObject* g = engine.CreateObject("Door");
  Recorder* doomedRaw = g->AddComponent<Recorder>();
  Ref<Recorder> doomed = doomedRaw;
  Ref<Quiet> kept = g->AddComponent<Quiet>();
  Scripted* killer = g->AddComponent<Scripted>();
  engine.Step(0.001);
  trace->Take();

  killer->onUpdate = [&] { engine.Destroy(doomed.Get()); };
  Component* lateLookup = nullptr;
  // The system runs in the late phase, after the Update that asks for the destruction and before
  // the frame ends, so the lookup must still return the component.
  engine.AddSystem(Phase::Late, [&] { lateLookup = g->GetComponent<Recorder>(); });
  engine.Step(0.001);
  EXPECT_EQ(lateLookup, doomedRaw) << "still there until the frame ends";
  EXPECT_EQ(trace->Take(), (Lines{"Door.Update", "Door.OnDisable", "Door.OnDestroy"}));
  EXPECT_FALSE(doomed);
  EXPECT_TRUE(kept);
  EXPECT_EQ(g->GetComponent<Recorder>(), nullptr);
  // What remains are the Quiet and the Scripted component.
  EXPECT_EQ(g->components().size(), 2u);
  EXPECT_EQ(engine.Find("Door"), g);
}

// ---- Finding and keeping objects -------------------------------------------

TEST_F(CoreFind, FindSeesActiveObjectsAndFindPathSeesAll) {
  GameObject* hall = engine.CreateObject("Hall");
  engine.CreateObject("Lamp", hall);
  engine.CreateObject("Door", hall)->SetActive(false);
  GameObject* cellar = engine.CreateObject("Cellar");
  engine.CreateObject("Rat", cellar);
  // Switching off the parent leaves the Rat's own flag on, so the search has to go by the state in
  // the hierarchy to skip it.
  cellar->SetActive(false);

  struct Case {
    const char* query;
    bool byPath;
    const char* expected;  // path of the object found; null: nothing
  };
  // Find accepts a path as well as a name, but a path does not lift its limit to active objects:
  // "/Cellar/Rat" fails with Find and succeeds with FindPath. FindPath also takes a root without
  // the leading slash, and a lone slash names no object.
  for (auto c : {
           Case{"Hall", false, "/Hall"},
           Case{"Lamp", false, "/Hall/Lamp"},
           Case{"/Hall/Lamp", false, "/Hall/Lamp"},
           Case{"Door", false, nullptr},
           Case{"Cellar", false, nullptr},
           Case{"Rat", false, nullptr},
           Case{"/Cellar/Rat", false, nullptr},
           Case{"Nobody", false, nullptr},
           Case{"/Cellar/Rat", true, "/Cellar/Rat"},
           Case{"Cellar", true, "/Cellar"},
           Case{"/Hall/Door", true, "/Hall/Door"},
           Case{"/Hall/Nobody", true, nullptr},
           Case{"/", true, nullptr},
       }) {
    GameObject* g = c.byPath ? engine.FindPath(c.query) : engine.Find(c.query);
    const std::string label = std::string(c.byPath ? "FindPath " : "Find ") + c.query;
    if (!c.expected) {
      EXPECT_EQ(g, nullptr) << label;
    } else {
      ASSERT_NE(g, nullptr) << label;
      EXPECT_EQ(g->path(), c.expected) << label;
    }
  }
}

TEST_F(CoreFind, KeepAliveMovesARootObjectOnly) {
  GameObject* music = engine.CreateObject("Music");
  GameObject* track = engine.CreateObject("Track", music);
  GameObject* other = engine.CreateObject("Other");
  GameObject* ear = engine.CreateObject("Ear", other);

  // The Ear has a parent, so the call changes nothing and leaves one line in the log. The count is
  // still 1 after the calls for Music, which shows that neither of them complains.
  engine.KeepAlive(ear);
  EXPECT_EQ(log->Lines().size(), 1u) << "a child cannot be kept on its own";
  EXPECT_EQ(ear->parent(), other);
  EXPECT_EQ(ear->sceneId(), engine.activeSceneId());

  engine.KeepAlive(music);
  engine.KeepAlive(music);  // already kept: nothing more
  EXPECT_EQ(log->Lines().size(), 1u);
  EXPECT_EQ(music->sceneId(), Engine::kKeepAliveScene);
  // Children move along with their root, but the scene's list of roots names only the root, so
  // Track is missing from the list below.
  EXPECT_EQ(track->sceneId(), Engine::kKeepAliveScene);
  EXPECT_EQ(engine.SceneRoots(Engine::kKeepAliveScene), (std::vector<GameObject*>{music}));
  EXPECT_EQ(engine.SceneRoots(engine.activeSceneId()), (std::vector<GameObject*>{other}));
  EXPECT_EQ(engine.Find("Track"), track) << "kept objects are still found";
  EXPECT_EQ(engine.FindPath("/Music/Track"), track);
}

}  // namespace
}  // namespace morva::core_test
