// Scene loads: when they happen, what goes with the old scene, what stays,
// and the hook order of the new one.
#include <map>
#include <optional>

#include "tests/platform/core/core_test_support.h"

namespace morva::core_test {
namespace {

using Lines = std::vector<std::string>;

// Scenes as small functions; remembers which names it was asked for.
class TestScenes : public SceneProvider {
 public:
  // std::less<> lets find take the string_view directly, without building a std::string first.
  std::map<std::string, Builder, std::less<>> scenes;
  std::vector<std::string> prepared;

  std::optional<Builder> Prepare(std::string_view name) override {
    // Noted before the lookup, so names that turn out to be unknown are recorded too. Tests use
    // this to see how often, and for which names, the engine asked.
    prepared.emplace_back(name);
    auto it = scenes.find(name);
    if (it == scenes.end()) return std::nullopt;
    // Hands out a copy and keeps the entry, so a scene can be loaded again.
    return it->second;
  }
};

class CoreScenes : public CoreTest {
 protected:
  // Default member initialisers run before this body, so provider already exists here although it
  // is declared further down. Each test then starts in "Hall" after one frame, with the trace and
  // the list of asked names emptied, so what it finds there is its own doing.
  CoreScenes() {
    provider->scenes["Hall"] = [](Engine& e) {
      e.CreateObject("Old")->AddComponent<Quiet>();
      e.CreateObject("Loader")->AddComponent<Scripted>();
    };
    // A child and a second root, so the expected hook order shows the parent before its child and
    // the child before the next root.
    provider->scenes["Crypt"] = [](Engine& e) {
      GameObject* a = e.CreateObject("A");
      a->AddComponent<Recorder>();
      e.CreateObject("A1", a)->AddComponent<Recorder>();
      e.CreateObject("B")->AddComponent<Recorder>();
    };
    provider->scenes["Tower"] = [](Engine& e) { e.CreateObject("T")->AddComponent<Quiet>(); };
    engine.SetSceneProvider(provider);
    EXPECT_TRUE(engine.LoadSceneNow("Hall"));
    engine.Step(0.001);
    trace->Take();
    provider->prepared.clear();
  }

  // These look the object up afresh on each call and follow the result unchecked, so they can be
  // used only while "Hall" is the active scene.
  Quiet* old() const { return engine.Find("Old")->GetComponent<Quiet>(); }
  Scripted* loader() const { return engine.Find("Loader")->GetComponent<Scripted>(); }

  std::shared_ptr<TestScenes> provider = std::make_shared<TestScenes>();
};

TEST_F(CoreScenes, LoadRequestedInAFrameHappensAtItsEnd) {
  std::vector<std::string> loaded;
  engine.OnSceneLoaded([&](const std::string& name) { loaded.push_back(name); });
  loader()->onUpdate = [this] { engine.LoadScene("Crypt"); };
  struct {
    std::string scene;
    bool oldThere = false;
  } late;
  // Runs after the updates of the same frame, so it sees what the rest of the frame sees once a
  // load has been asked for.
  engine.AddSystem(Phase::Late, [&] {
    late.scene = engine.activeSceneName();
    late.oldThere = engine.Find("Old") != nullptr;
  });
  // A Ref reads as empty once its object is destroyed, which a raw pointer could not show.
  Ref<GameObject> oldRef = &old()->gameObject();

  engine.Step(0.001);
  EXPECT_EQ(late.scene, "Hall") << "the rest of the frame still sees the old scene";
  EXPECT_TRUE(late.oldThere);
  EXPECT_EQ(engine.activeSceneName(), "Crypt");
  EXPECT_EQ(loaded, (Lines{"Crypt"}));
  EXPECT_FALSE(oldRef);
  EXPECT_EQ(engine.Find("Loader"), nullptr);
  EXPECT_EQ(trace->Take(), (Lines{"Old.OnDisable", "Old.OnDestroy", "A.Awake", "A.OnEnable", "A1.Awake",
                                  "A1.OnEnable", "B.Awake", "B.OnEnable"}))
      << "old scene torn down, then the new one's creation hooks in order";

  // Creation hooks ran at the load, at the end of the previous frame. Start waits for this one,
  // and every Start comes before the first Update.
  engine.Step(0.001);
  EXPECT_EQ(trace->Take(), (Lines{"A.Start", "A1.Start", "B.Start", "A.Update", "A1.Update", "B.Update"}));
  EXPECT_EQ(provider->prepared, (Lines{"Crypt"}));
}

TEST_F(CoreScenes, OldSceneGoesWithItsCallsAndKeptObjectsKeepTheirs) {
  auto oldRoutineEnded = std::make_shared<bool>(false);
  old()->Invoke("Ping", 0.5f);
  old()->StartRoutine(NoteLater(trace.get(), "Old.routine", 0.5f, oldRoutineEnded));

  GameObject* keeper = engine.CreateObject("Keeper");
  Quiet* kept = keeper->AddComponent<Quiet>();
  // Must come before the load, or the keeper would go with the scene it was created in.
  engine.KeepAlive(keeper);
  kept->Invoke("Ping", 0.5f);
  kept->StartRoutine(NoteLater(trace.get(), "Keeper.routine", 0.5f));
  trace->Take();

  engine.LoadScene("Tower");
  engine.Step(0.001);
  EXPECT_EQ(engine.activeSceneName(), "Tower");
  EXPECT_TRUE(*oldRoutineEnded) << "the old scene's routines are freed with it";
  EXPECT_EQ(engine.Find("Keeper"), keeper);
  EXPECT_TRUE(kept->IsInvoking("Ping"));
  // Ten frames of 0.1 s go well past the 0.5 s delays, so a call or routine left over from the old
  // scene would have shown itself beside the keeper's.
  for (int i = 0; i < 10; ++i) engine.Step(0.1);

  auto lines = trace->Take();
  EXPECT_EQ(Matching(lines, "Ping"), (Lines{"Keeper.Ping"}));
  EXPECT_EQ(Matching(lines, "routine"), (Lines{"Keeper.routine"}));
  EXPECT_EQ(Matching(lines, "Keeper.OnDisable"), Lines{}) << "kept objects are not torn down";
}

TEST_F(CoreScenes, LastRequestInAFrameWins) {
  std::optional<std::string> pendingLate;
  loader()->onUpdate = [this] {
    engine.LoadScene("Crypt");
    engine.LoadScene("Tower");
  };
  engine.AddSystem(Phase::Late, [&] { pendingLate = engine.pendingSceneLoad(); });
  engine.Step(0.001);
  EXPECT_EQ(pendingLate, "Tower");
  EXPECT_EQ(engine.activeSceneName(), "Tower");
  // "Crypt" was replaced while still pending, so the provider was never asked for it.
  EXPECT_EQ(provider->prepared, (Lines{"Tower"}));
  EXPECT_NE(engine.Find("T"), nullptr);
  EXPECT_EQ(engine.Find("A"), nullptr);
  EXPECT_EQ(engine.pendingSceneLoad(), std::nullopt);
}

TEST_F(CoreScenes, UnknownSceneLogsOnceAndKeepsTheCurrentOne) {
  Ref<Quiet> oldRef = old();
  const int sceneId = engine.activeSceneId();
  engine.LoadScene("Nowhere");
  engine.Step(0.001);
  // The second frame shows that a failed request is dropped: trying again would add another log
  // line and another asked name.
  engine.Step(0.001);
  ASSERT_EQ(log->Lines().size(), 1u);
  EXPECT_NE(log->Lines()[0].find("Nowhere"), std::string::npos) << log->Lines()[0];
  EXPECT_EQ(provider->prepared, (Lines{"Nowhere"}));
  EXPECT_EQ(engine.activeSceneName(), "Hall");
  EXPECT_EQ(engine.activeSceneId(), sceneId);
  EXPECT_TRUE(oldRef);
  EXPECT_EQ(trace->Take(), Lines{}) << "nothing torn down";

  // Loading at once says whether it worked, also for the scene already shown.
  EXPECT_FALSE(engine.LoadSceneNow("Nowhere"));
  EXPECT_EQ(engine.activeSceneName(), "Hall");
  // Asking for the scene already shown still counts as a successful load.
  EXPECT_TRUE(engine.LoadSceneNow("Hall"));
}

}  // namespace
}  // namespace morva::core_test
