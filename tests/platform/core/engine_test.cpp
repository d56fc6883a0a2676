// The frame as a whole: the order of its phases, errors escaping game code,
// and engines that share a process.
#include <stdexcept>

#include "tests/platform/core/core_test_support.h"

namespace morva::core_test {
namespace {

using Lines = std::vector<std::string>;

// Started between two steps, it resumes in the routine phase of the next Step. The raw Trace
// pointer has to stay valid until then.
Routine NoteNextFrame(Trace* t, std::string line) {
  co_await NextFrame();
  t->Add(std::move(line));
}

using CoreEngine = CoreTest;

TEST_F(CoreEngine, FramePhasesRunInOrder) {
  Spawn<Recorder>("A");
  Quiet* b = Spawn<Quiet>("B");
  // The closure keeps the bare pointer, which is fine for the string literals passed here.
  auto note = [this](const char* what) { return [this, what] { trace->Add(what); }; };
  // Registered out of phase order, so the expected sequence can come from the phases but not from
  // the order of these calls.
  engine.AddSystem(Phase::Idle, note("idle"));
  engine.AddSystem(Phase::Render, note("render"));
  engine.AddSystem(Phase::Late, note("late"));
  engine.AddSystem(Phase::BeforeRoutines, note("before routines"));
  engine.AddSystem(Phase::FixedStep, note("fixed step"));
  engine.AddSystem(Phase::Input, note("input"));
  b->Invoke("Ping", 0);
  b->StartRoutine(NoteNextFrame(trace.get(), "routine"));
  engine.mainThread().Post(note("main-thread task"));
  // Destruction is deferred: B still gets its Start, its delayed Ping and its routine in the
  // coming frame, and is torn down between the late and render phases.
  engine.Destroy(&b->gameObject());
  // Drops the Awake and OnEnable lines that spawning wrote, leaving just the frame's own.
  trace->Take();

  engine.Step(0.02);  // one fixed step
  EXPECT_EQ(trace->Take(), (Lines{"input", "A.Start", "B.Start", "A.Update", "A.FixedUpdate", "fixed step",
                                  "B.Ping", "before routines", "main-thread task", "routine", "late",
                                  "B.OnDisable", "B.OnDestroy", "render", "idle"}));
}

TEST_F(CoreEngine, SystemsCanBeRemoved) {
  int runs = 0;
  // The id is the handle for removal. The counter stays at 1 because the second step comes after
  // it.
  int id = engine.AddSystem(Phase::Late, [&] { ++runs; });
  engine.Step(0.01);
  engine.RemoveSystem(id);
  engine.Step(0.01);
  EXPECT_EQ(runs, 1);
}

TEST_F(CoreEngine, TwoEnginesAreIndependent) {
  auto traceA = std::make_shared<Trace>(), traceB = std::make_shared<Trace>();
  auto logA = std::make_shared<MemorySink>(), logB = std::make_shared<MemorySink>();
  auto a = NewEngine(traceA, logA), b = NewEngine(traceB, logB);
  Recorder* ra = a->CreateObject("Twin")->AddComponent<Recorder>();
  Recorder* rb = b->CreateObject("Twin")->AddComponent<Recorder>();
  Ref<GameObject> refA = &ra->gameObject(), refB = &rb->gameObject();

  // Freezes engine a alone. Its zero-delay Ping is due at time 0 and still runs, while b's Ping,
  // due at 0.5, is not reached by b's single step of 0.1.
  a->time().SetTimeScale(0);
  ra->Invoke("Ping", 0);
  rb->Invoke("Ping", 0.5f);
  // A third engine shows what a fresh generator draws first. Engine a then draws once, and b's
  // first draw must still equal this value, which holds as long as new engines start from the same
  // seed.
  const float firstDraw = NewEngine(nullptr)->random().Value();
  a->random().Value();
  // Frames are counted even with time frozen: three steps give frameCount 3 and a time of exactly
  // 0.
  for (int i = 0; i < 3; ++i) a->Step(0.1);
  b->Step(0.1);

  EXPECT_EQ(a->time().frameCount(), 3u);
  EXPECT_EQ(b->time().frameCount(), 1u);
  EXPECT_EQ(a->time().timeAsDouble(), 0.0);
  EXPECT_NEAR(b->time().timeAsDouble(), 0.1, 1e-6);
  EXPECT_FLOAT_EQ(b->time().timeScale(), 1);
  EXPECT_EQ(a->Find("Twin"), refA.Get());
  EXPECT_EQ(b->Find("Twin"), refB.Get());
  EXPECT_EQ(Matching(traceA->lines, "Ping"), Lines{"Twin.Ping"});
  EXPECT_EQ(Matching(traceB->lines, "Ping"), Lines{});
  EXPECT_EQ(b->random().Value(), firstDraw) << "draws in one engine do not move the other";

  a->Destroy(refA.Get());
  // The destroy takes effect within this step, after which refA reads as empty; b's object of the
  // same name is untouched.
  a->Step(0.1);
  EXPECT_FALSE(refA);
  EXPECT_TRUE(refB);
  EXPECT_EQ(b->Find("Twin"), refB.Get());

  a->log().Write("only in a");
  EXPECT_TRUE(logA->Contains("only in a"));
  EXPECT_FALSE(logB->Contains("only in a"));
}

// ---- Errors in game code ---------------------------------------------------

// Which hook throws, and how. Provided to the engine so it is there before
// the first hook runs.
struct ThrowPlan {
  // Three kinds of failure: a standard exception with a message, a failed engine check, and a
  // thrown value that carries no message.
  enum How { RuntimeError, FailedCheck, NotAnException };
  std::string hook;
  How how = RuntimeError;
  // Limits the plan to one throw, so a hook that runs again stays quiet and the log should hold
  // exactly one line.
  bool thrown = false;
  // Updates entered, including one that goes on to throw.
  int updates = 0;
};

class Thrower : public Behaviour {
  MORVA_COMPONENT(Thrower, Behaviour)
 public:
  void Boom() { Maybe("Boom"); }

 protected:
  void Awake() override { Maybe("Awake"); }
  void OnEnable() override { Maybe("OnEnable"); }
  void Start() override { Maybe("Start"); }
  void Update() override {
    // Counted before Maybe, because a throw there would skip anything after it.
    ++engine().Service<ThrowPlan>()->updates;
    Maybe("Update");
  }
  void FixedUpdate() override { Maybe("FixedUpdate"); }
  void OnDisable() override { Maybe("OnDisable"); }
  void OnDestroy() override { Maybe("OnDestroy"); }

 private:
  // Throws the first time `hook` is the planned one.
  void Maybe(const char* hook) {
    ThrowPlan* plan = engine().Service<ThrowPlan>();
    // plan->hook is a std::string, so this compares text and not pointers. The service is used
    // without a null test: the plan must be provided before a Thrower is added.
    if (plan->thrown || plan->hook != hook) return;
    // Has to come before the throw; set afterwards it would not be reached, and the next call
    // would throw again.
    plan->thrown = true;
    switch (plan->how) {
      case ThrowPlan::RuntimeError:
        throw std::runtime_error("hook broke");
      case ThrowPlan::FailedCheck:
        // The plan was dereferenced above and is not null, so the condition is false whenever this
        // line is reached.
        MORVA_ASSERT(plan == nullptr, "thrower check");
        break;
      case ThrowPlan::NotAnException:
        throw 42;
    }
  }
};
MORVA_DEFINE_COMPONENT(Thrower)
void Thrower::Describe(TypeBuilder<Thrower>& t) { t.Method("Boom", &Thrower::Boom); }

using CoreErrors = CoreTest;

TEST_F(CoreErrors, AnExceptionInGameCodeIsLoggedOnceAndTheGameGoesOn) {
  struct How {
    ThrowPlan::How how;
    const char* text;  // what the log line says about it
  };
  // Eight hooks times three kinds of failure give 24 cases, each with its own engine, log and
  // plan.
  for (const char* hook :
       {"Awake", "OnEnable", "Start", "Update", "FixedUpdate", "Boom", "OnDisable", "OnDestroy"}) {
    for (auto how : {How{ThrowPlan::RuntimeError, "hook broke"}, How{ThrowPlan::FailedCheck, "thrower check"},
                     How{ThrowPlan::NotAnException, "unknown exception"}}) {
      const std::string label = std::string(hook) + " / " + how.text;
      auto sink = std::make_shared<MemorySink>();
      auto e = NewEngine(nullptr, sink);
      auto plan = std::make_shared<ThrowPlan>();
      plan->hook = hook;
      plan->how = how.how;
      // Must precede AddComponent, which runs Awake and so already reads the plan.
      e->Provide(plan);
      int witnessUpdates = 0;
      e->CreateObject("Witness")->AddComponent<Scripted>()->onUpdate = [&] { ++witnessUpdates; };

      GameObject* bomb = e->CreateObject("Bomb");
      bomb->AddComponent<Thrower>()->Invoke("Boom", 0);
      e->Step(0.05);  // Start, Update, two fixed steps, the delayed call
      // Switching the object off and on between steps exercises the disable and enable hooks once
      // more while the bomb is alive.
      bomb->SetActive(false);
      bomb->SetActive(true);
      e->Step(0.005);
      e->Destroy(bomb);
      e->Step(0.001);
      e->Step(0.001);

      EXPECT_TRUE(plan->thrown) << label;
      ASSERT_EQ(sink->Lines().size(), 1u) << label;
      const std::string& line = sink->Lines()[0];
      // rfind with position 0 matches at the start only, so this is a prefix test: the line must
      // open with the class and hook that threw.
      EXPECT_EQ(line.rfind("Exception in Thrower." + std::string(hook) + ": ", 0), 0u)
          << label << ": " << line;
      EXPECT_NE(line.find(how.text), std::string::npos) << label << ": " << line;
      // The bomb updates in the first three steps, since its destruction completes during the
      // third. The fourth step reaches the witness alone, hence 3 here and 4 below.
      EXPECT_EQ(plan->updates, 3) << label << ": its later hooks still ran";
      EXPECT_EQ(witnessUpdates, 4) << label << ": every frame still ran";
    }
  }
}

}  // namespace
}  // namespace morva::core_test
