// Routines (coroutines owned by a behaviour) and the queue that hands work
// from other threads to the main thread.
#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/platform/core/core_test_support.h"

namespace morva::core_test {
namespace {

using Lines = std::vector<std::string>;

// Owns routines; has no hooks of its own.
class Host : public Behaviour {
  MORVA_COMPONENT(Host, Behaviour)
};
MORVA_DEFINE_COMPONENT(Host)
void Host::Describe(TypeBuilder<Host>&) {}

// Tags a trace line with the frame it was written in, so a test can check the moment as well as
// the order. The count is 0 before the first Step: "child end@0" means the routine got there
// inside StartRoutine, "resumed@3" that it came back during the third Step.
std::string At(const Engine& e, const std::string& what) {
  return what + "@" + std::to_string(e.time().frameCount());
}

enum class Wait { GameSeconds, RealSeconds, Frame };

// The engine and trace come in as raw pointers that are copied into the coroutine's frame, so both
// must outlive the routine. For Wait::Frame the seconds are ignored.
Routine WaitOnce(const Engine* e, Trace* t, Wait kind, float seconds) {
  t->Add("begin");
  if (kind == Wait::GameSeconds)
    co_await WaitSeconds(seconds);
  else if (kind == Wait::RealSeconds)
    co_await WaitRealtime(seconds);
  else
    co_await NextFrame();
  t->Add(At(*e, "resumed"));
}

Routine AwaitCompletion(const Engine* e, Trace* t, Completion* c) {
  t->Add("begin");
  co_await *c;
  t->Add(At(*e, "resumed"));
}

Routine Child(const Engine* e, Trace* t, float seconds, std::shared_ptr<bool> ended) {
  // The guard is a local of the coroutine, so its flag shows when the frame's locals are
  // destroyed, either because the body ran to its end or because the routine was freed while
  // suspended. The tests keep their own shared_ptr to the flag and can read it after the frame is
  // gone.
  ScopeFlag guard{std::move(ended)};
  t->Add("child begin");
  // With zero seconds no co_await is reached, so the child runs from start to end without
  // suspending. That is the case where the parent has to go on at once.
  if (seconds > 0) co_await WaitSeconds(seconds);
  t->Add(At(*e, "child end"));
}

Routine Parent(const Engine* e, Trace* t, float childSeconds, std::shared_ptr<bool> ended,
               std::shared_ptr<bool> childEnded) {
  ScopeFlag guard{std::move(ended)};
  t->Add("parent begin");
  // The child is started by being awaited, not through StartRoutine, so it has no RoutineId here
  // and its life hangs on the parent's. Its flag is separate from the parent's so that a test can
  // tell whether both sets of locals were freed.
  co_await Child(e, t, childSeconds, std::move(childEnded));
  t->Add(At(*e, "parent after"));
}

// Stops itself in its second frame; the line after that must never come.
Routine StopsItself(Host* self, Trace* t, bool all, const RoutineId* own, std::shared_ptr<bool> ended) {
  ScopeFlag guard{std::move(ended)};
  // This wait must come before *own is read. StartRoutine runs the body up to here before it
  // returns the id, so the caller's variable is filled in by the time the routine resumes.
  co_await NextFrame();
  if (all)
    self->StopAllRoutines();
  else
    self->StopRoutine(*own);
  // A routine that stops itself is still executing, so its frame can't be freed under it. This
  // wait is the point where it gives up control and is freed, which makes the line below
  // unreachable.
  co_await NextFrame();
  t->Add("after stopping itself");
}

Routine Throws(bool afterAWait) {
  // Even when this branch is skipped, the co_await makes the function a coroutine, so the throw
  // goes to the routine's promise and not straight to whoever called Throws. False throws during
  // StartRoutine, true throws while a frame resumes the routine.
  if (afterAWait) co_await NextFrame();
  throw std::runtime_error("routine broke");
}

class CoreRoutines : public CoreTest {
 protected:
  // Belongs to the fixture's own engine. Tests that go through a table of cases build a new engine
  // and a new Host for each case instead, so frame counts and live routines start from zero.
  Host* host = Spawn<Host>("Owner");
  void Frames(int n, double dt) {
    for (int i = 0; i < n; ++i) engine.Step(dt);
  }
};

TEST_F(CoreRoutines, WaitsResumeWhenTheirTimeHasCome) {
  struct Case {
    const char* name;
    Wait kind;
    float seconds, scale;
    uint64_t frame;  // the frame it resumes in; 0: not within eight frames
  };
  // Frames are 0.1 s long and a wait ends in the first frame whose clock has reached it. 0.25 s at
  // full speed passes at 0.1, 0.2, 0.3, so frame 3. 0.22 s at half speed gains 0.05 a frame and
  // passes at 0.25, so frame 5. With scale 0 game time stands still and the wait never ends, while
  // the real-time wait still ends in frame 3.
  for (auto c : {
           Case{"game seconds", Wait::GameSeconds, 0.25f, 1, 3},
           Case{"game seconds at half speed", Wait::GameSeconds, 0.22f, 0.5f, 5},
           Case{"game seconds while frozen", Wait::GameSeconds, 0.25f, 0, 0},
           Case{"real seconds", Wait::RealSeconds, 0.25f, 1, 3},
           Case{"real seconds while frozen", Wait::RealSeconds, 0.25f, 0, 3},
           Case{"next frame", Wait::Frame, 0, 1, 1},
       }) {
    auto e = NewEngine(trace);
    e->time().SetTimeScale(c.scale);
    Host* h = e->CreateObject("Owner")->AddComponent<Host>();
    RoutineId id = h->StartRoutine(WaitOnce(e.get(), trace.get(), c.kind, c.seconds));
    // Reads the lines without taking them, so "begin" is still in the trace when the whole run is
    // compared below.
    EXPECT_EQ(trace->lines, Lines{"begin"}) << c.name << ": runs to its first wait at once";
    EXPECT_TRUE(e->routines().IsRunning(id)) << c.name;
    for (int i = 0; i < 8; ++i) e->Step(0.1);
    Lines expected{"begin"};
    if (c.frame) expected.push_back("resumed@" + std::to_string(c.frame));
    EXPECT_EQ(trace->Take(), expected) << c.name;
    EXPECT_EQ(e->routines().IsRunning(id), c.frame == 0) << c.name;
  }
}

TEST_F(CoreRoutines, NextFrameWaitedForInsideAFrameResumesInTheNextOne) {
  Scripted* s = Spawn<Scripted>("Starter");
  // The starter acts in one update and then does nothing, or later frames would add more "begin"
  // lines. The flag sits behind a shared_ptr because a lambda's captures are const inside its
  // body, while the bool it points to can still be changed.
  s->onUpdate = [this, done = std::make_shared<bool>(false)] {
    if (*done) return;
    *done = true;
    // Started in the middle of frame 1. Had the wait been met by the frame already under way,
    // "resumed@1" would show up in the first Take.
    host->StartRoutine(WaitOnce(&engine, trace.get(), Wait::Frame, 0));
  };
  engine.Step(0.1);
  EXPECT_EQ(trace->Take(), Lines{"begin"});
  engine.Step(0.1);
  EXPECT_EQ(trace->Take(), Lines{"resumed@2"});
}

TEST_F(CoreRoutines, CompletionFromAnotherThreadResumesInThatFrame) {
  Completion later;
  host->StartRoutine(AwaitCompletion(&engine, trace.get(), &later));
  Frames(2, 0.1);
  EXPECT_EQ(trace->Take(), Lines{"begin"});

  // Complete() is not called on the worker, which merely posts a task that will call it. The join
  // makes sure the task is queued before the next Step, so frame 3 is certain to find it.
  std::thread worker([&] { engine.mainThread().Post([&later] { later.Complete(); }); });
  worker.join();
  EXPECT_FALSE(later.done()) << "completed on the main thread only";
  // One Step both runs the posted task and resumes the routine waiting on it. Resuming a frame
  // later would give "resumed@4".
  engine.Step(0.1);
  EXPECT_TRUE(later.done());
  EXPECT_EQ(trace->Take(), Lines{"resumed@3"});

  // One already complete does not suspend at all.
  host->StartRoutine(AwaitCompletion(&engine, trace.get(), &later));
  // No Step has run since, so the frame count is still 3 and both lines were written inside
  // StartRoutine.
  EXPECT_EQ(trace->Take(), (Lines{"begin", "resumed@3"}));
}

TEST_F(CoreRoutines, AwaitingAChildResumesWhenTheChildEnds) {
  struct Case {
    const char* name;
    float childSeconds;
    Lines atStart, later;
  };
  // The waiting child ends at 0.3 s, in frame 3, and the parent must go on in that same frame
  // without losing one. The child that never suspends finishes with its parent before the first
  // Step, hence @0 and nothing left for later.
  for (const auto& c : {
           Case{"child waits", 0.25f, {"parent begin", "child begin"}, {"child end@3", "parent after@3"}},
           Case{"child never suspends",
                0,
                {"parent begin", "child begin", "child end@0", "parent after@0"},
                {}},
       }) {
    auto e = NewEngine(trace);
    Host* h = e->CreateObject("Owner")->AddComponent<Host>();
    auto parentEnded = std::make_shared<bool>(false), childEnded = std::make_shared<bool>(false);
    h->StartRoutine(Parent(e.get(), trace.get(), c.childSeconds, parentEnded, childEnded));
    EXPECT_EQ(trace->Take(), c.atStart) << c.name;
    for (int i = 0; i < 5; ++i) e->Step(0.1);
    EXPECT_EQ(trace->Take(), c.later) << c.name;
    EXPECT_TRUE(*parentEnded && *childEnded) << c.name;
    EXPECT_EQ(e->routines().liveCount(), 0u) << c.name;
  }
}

TEST_F(CoreRoutines, EndWithTheirOwnerAndFreeTheirLocals) {
  struct Case {
    const char* name;
    void (*destroy)(Engine&, Host&);
  };
  // The owner sits under "Room", so the second case reaches it through the hierarchy. In the third
  // the game object stays and just the component goes.
  for (auto c : {
           Case{"object destroyed", [](Engine&e, Host&h) { e.Destroy(&h.gameObject()); }},
           Case{"parent destroyed", [](Engine&e, Host&h) { e.Destroy(h.gameObject().parent()); }},
           Case{"component destroyed", [](Engine&e, Host&h) { e.Destroy(&h); }},
       }) {
    auto e = NewEngine(trace);
    Host* h = e->CreateObject("Owner", e->CreateObject("Room"))->AddComponent<Host>();
    auto waitEnded = std::make_shared<bool>(false), parentEnded = std::make_shared<bool>(false),
         childEnded = std::make_shared<bool>(false);
    h->StartRoutine(NoteLater(trace.get(), "wait over", 0.5f, waitEnded));
    // Covers a nested wait beside the plain one above: the parent is suspended on a child that is
    // itself suspended, and both frames have to be freed.
    h->StartRoutine(Parent(e.get(), trace.get(), 0.5f, parentEnded, childEnded));
    trace->Take();
    e->Step(0.1);
    // The routines are 0.1 s into their 0.5 s waits here. From this call on h may point to a
    // destroyed component and must not be used.
    c.destroy(*e, *h);
    e->Step(0.1);
    EXPECT_TRUE(*waitEnded) << c.name;
    EXPECT_TRUE(*parentEnded) << c.name;
    EXPECT_TRUE(*childEnded) << c.name;
    EXPECT_EQ(e->routines().liveCount(), 0u) << c.name;
    // Brings the total to ten frames, or 1 s, well past the 0.5 s the waits were due at. A routine
    // that had survived its owner would have written its line by now.
    for (int i = 0; i < 8; ++i) e->Step(0.1);
    EXPECT_EQ(trace->Take(), Lines{}) << c.name;
  }
}

TEST_F(CoreRoutines, StopOneOrAll) {
  struct Case {
    const char* name;
    void (*stop)(Host&, RoutineId first);
    bool secondRuns;
  };
  for (auto c : {
           Case{"StopRoutine", [](Host&h, RoutineId first) { h.StopRoutine(first); }, true},
           Case{"StopAllRoutines", [](Host&h, RoutineId) { h.StopAllRoutines(); }, false},
       }) {
    auto e = NewEngine(trace);
    Host* h = e->CreateObject("Owner")->AddComponent<Host>();
    auto firstEnded = std::make_shared<bool>(false), secondEnded = std::make_shared<bool>(false);
    RoutineId first = h->StartRoutine(NoteLater(trace.get(), "first", 0.25f, firstEnded));
    RoutineId second = h->StartRoutine(NoteLater(trace.get(), "second", 0.25f, secondEnded));
    e->Step(0.1);
    // Stopped between frames, when neither routine is executing, so the first one's locals can be
    // freed during the call. The checks below run before another Step, unlike the self-stopping
    // case, where freeing waits for the next co_await.
    c.stop(*h, first);
    EXPECT_TRUE(*firstEnded) << c.name << ": freed at once";
    EXPECT_EQ(*secondEnded, !c.secondRuns) << c.name;
    EXPECT_FALSE(e->routines().IsRunning(first)) << c.name;
    EXPECT_EQ(e->routines().IsRunning(second), c.secondRuns) << c.name;
    h->StopRoutine(first);  // stopping an ended routine is harmless
    for (int i = 0; i < 4; ++i) e->Step(0.1);
    EXPECT_EQ(trace->Take(), c.secondRuns ? Lines{"second"} : Lines{}) << c.name;
  }
}

TEST_F(CoreRoutines, ARoutineCanStopItselfWithoutTouchingOthers) {
  struct Case {
    const char* name;
    bool all;
  };
  for (auto c : {Case{"StopRoutine", false}, Case{"StopAllRoutines", true}}) {
    auto e = NewEngine(trace);
    Host* a = e->CreateObject("A")->AddComponent<Host>();
    Host* b = e->CreateObject("B")->AddComponent<Host>();
    auto ended = std::make_shared<bool>(false), otherEnded = std::make_shared<bool>(false);
    // The address of own is taken inside its own initialiser. That is fine as long as the routine
    // doesn't read through it before its first wait, since the value is stored when StartRoutine
    // returns.
    RoutineId own = a->StartRoutine(StopsItself(a, trace.get(), c.all, &own, ended));
    e->Step(0.1);
    EXPECT_TRUE(*ended) << c.name << ": freed at its next wait";
    EXPECT_EQ(e->routines().liveCount(), 0u) << c.name;

    // Another owner's routine, then the first owner goes.
    b->StartRoutine(NoteLater(trace.get(), "other", 0.25f, otherEnded));
    // No routine of the first owner is left, and b's is the one live routine. Destroying a must
    // not end it: it is checked after one frame, then finishes at 0.3 s within the three that
    // follow.
    e->Destroy(&a->gameObject());
    e->Step(0.1);
    EXPECT_FALSE(*otherEnded) << c.name << ": the other owner's routine must live on";
    for (int i = 0; i < 3; ++i) e->Step(0.1);
    EXPECT_EQ(trace->Take(), Lines{"other"}) << c.name;
  }
}

TEST_F(CoreRoutines, AnEscapingExceptionEndsThatRoutineOnly) {
  struct Case {
    const char* name;
    bool afterAWait;
  };
  for (auto c : {Case{"before its first wait", false}, Case{"after a wait", true}}) {
    auto sink = std::make_shared<MemorySink>();
    auto e = NewEngine(trace, sink);
    Host* h = e->CreateObject("Owner")->AddComponent<Host>();
    h->StartRoutine(NoteLater(trace.get(), "sibling", 0.25f));
    // In the first case the exception is thrown during this very call. It must stay inside the
    // routine system, and the call still returns an id that can be asked about later.
    RoutineId broken = h->StartRoutine(Throws(c.afterAWait));
    for (int i = 0; i < 4; ++i) e->Step(0.1);
    // Stops the test if the log is empty, because the next line reads its first entry. The message
    // has to carry both the owner's type and the exception's text.
    ASSERT_EQ(sink->Lines().size(), 1u) << c.name;
    const std::string& line = sink->Lines()[0];
    EXPECT_NE(line.find("Host"), std::string::npos) << c.name << ": " << line;
    EXPECT_NE(line.find("routine broke"), std::string::npos) << c.name << ": " << line;
    EXPECT_FALSE(e->routines().IsRunning(broken)) << c.name;
    EXPECT_EQ(trace->Take(), Lines{"sibling"}) << c.name;
    EXPECT_EQ(e->routines().liveCount(), 0u) << c.name;
  }
}

// ---- The main-thread queue -------------------------------------------------

using CoreMainThread = CoreTest;

TEST_F(CoreMainThread, TasksFromOtherThreadsRunOnTheMainThreadInPostingOrder) {
  std::vector<int> ran;
  std::vector<std::thread::id> ranOn;
  auto post = [&](int from, int to) {
    // The bounds are copied, and the task below copies i, since it runs long after the loop
    // variable is gone. The vectors are captured by reference and need no lock because the tasks
    // touch them on the main thread.
    std::thread worker([&, from, to] {
      for (int i = from; i < to; ++i)
        engine.mainThread().Post([&ran, &ranOn, i] {
          ran.push_back(i);
          ranOn.push_back(std::this_thread::get_id());
        });
    });
    // Joining here puts the first batch wholly before the second. With both workers running
    // together the order of 0 to 99 would not be fixed.
    worker.join();
  };
  post(0, 50);
  post(50, 100);
  EXPECT_TRUE(ran.empty()) << "nothing runs before the frame";

  engine.Step(0.01);
  ASSERT_EQ(ran.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[i], i);
  for (auto id : ranOn) EXPECT_EQ(id, std::this_thread::get_id());
  engine.Step(0.01);
  EXPECT_EQ(ran.size(), 100u) << "each task runs once";
}

TEST_F(CoreMainThread, AThrowingTaskIsLoggedAndTheRestRun) {
  std::vector<std::string> ran;
  engine.mainThread().Post([&] { ran.push_back("first"); });
  engine.mainThread().Post([] { throw std::runtime_error("task broke"); });
  engine.mainThread().Post([&] { ran.push_back("last"); });
  engine.Step(0.01);
  // The second task's exception must neither stop the drain nor leave anything queued, so the
  // third runs in the same Step.
  EXPECT_EQ(ran, (Lines{"first", "last"}));
  ASSERT_EQ(log->Lines().size(), 1u);
  EXPECT_NE(log->Lines()[0].find("task broke"), std::string::npos) << log->Lines()[0];
  EXPECT_TRUE(engine.mainThread().empty());
}

// Runs the drains of a script: each drain the tags it lists, in that order.
class ScriptedOrder final : public MainThreadQueue::Sequencer {
 public:
  explicit ScriptedOrder(std::vector<std::vector<uint64_t>> drains) : drains_(std::move(drains)) {}
  bool Arrange(std::vector<MainThreadQueue::Entry>& waiting, std::vector<MainThreadQueue::Entry>& run,
               bool) override {
    // Past the end of the script the list is empty, so the drain runs nothing and leaves the
    // waiting tasks where they are.
    const std::vector<uint64_t> want = next_ < drains_.size() ? drains_[next_] : std::vector<uint64_t>{};
    // Checks the whole list before moving anything. Returning false from here leaves both vectors
    // and next_ untouched, so the next attempt starts from the same list; moving entries as they
    // were found would leave a half-filled run.
    for (uint64_t tag : want)
      if (std::none_of(waiting.begin(), waiting.end(), [tag](const auto& e) { return e.tag == tag; }))
        return false;
    for (uint64_t tag : want) {
      auto it = std::find_if(waiting.begin(), waiting.end(), [tag](const auto& e) { return e.tag == tag; });
      run.push_back(std::move(*it));
      waiting.erase(it);
    }
    ++next_;
    return true;
  }

 private:
  std::vector<std::vector<uint64_t>> drains_;
  size_t next_ = 0;
};

TEST_F(CoreMainThread, ASequencerHoldsTaggedTasksBackAndWaitsForOneNotYetPosted) {
  MainThreadQueue& q = engine.mainThread();
  const uint64_t a = q.NewTag(), b = q.NewTag(), c = q.NewTag();
  // Three drains: none, then b before a although a is posted first, then c alone.
  ScriptedOrder order({{}, {b, a}, {c}});
  q.SetSequencer(&order);
  std::vector<uint64_t> ran;
  q.Post(a, [&] { ran.push_back(a); });
  q.Post(b, [&] { ran.push_back(b); });
  engine.Step(0.01);
  EXPECT_TRUE(ran.empty()) << "the first drain runs nothing";
  engine.Step(0.01);
  EXPECT_EQ(ran, (std::vector<uint64_t>{b, a}));
  // The third drain waits for c, which another thread posts later.
  std::thread worker([&] {
    // Makes it likely that the Step below is already waiting when c arrives. The result doesn't
    // depend on it: if c comes first, the drain finds it at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    q.Post(c, [&] { ran.push_back(c); });
  });
  engine.Step(0.01);
  worker.join();
  EXPECT_EQ(ran, (std::vector<uint64_t>{b, a, c}));
  // The engine belongs to the fixture and outlives the local order, so the queue must let go of
  // the pointer before this function returns.
  q.SetSequencer(nullptr);
}

}  // namespace
}  // namespace morva::core_test
