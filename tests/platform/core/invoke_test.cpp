// Delayed calls: when they run, in what order, how they are cancelled and
// what they live and die with.
#include <algorithm>

#include "tests/platform/core/core_test_support.h"

namespace morva::core_test {
namespace {

using Lines = std::vector<std::string>;

// Writes "<object>.<operation>@<frame>" for each delayed call it receives.
class Caller : public Behaviour {
  MORVA_COMPONENT(Caller, Behaviour)
 public:
  void A() { Note("A"); }
  void B() { Note("B"); }
  void C() { Note("C"); }
  // Schedules A with no delay from inside a delayed call.
  void Chain() {
    Note("Chain");
    Invoke("A", 0);
  }
  // A repeating call that cancels itself on its third run.
  void ThreeTimes() {
    Note("ThreeTimes");
    // The line is noted before the cancel, so the third run still shows in the trace.
    if (++runs == 3) CancelInvoke("ThreeTimes");
  }
  // Cancels every pending call of its name on its third run.
  void StopAtThree() {
    Note("StopAtThree");
    if (++runs == 3) CancelInvoke("StopAtThree");
  }
  // Registered like the others but takes an argument, which a delayed call cannot supply.
  // UnknownOperationLogsOneLine relies on that.
  void Take(int) {}
  // Shared by ThreeTimes and StopAtThree, so a test should drive one Caller through just one of
  // them.
  int runs = 0;

 private:
  void Note(const char* what) {
    // The first Step after an engine is built reports frame 1, so "X.A@3" means A ran during the
    // third step.
    engine().Service<Trace>()->Add(name() + "." + what + "@" + std::to_string(engine().time().frameCount()));
  }
};

MORVA_DEFINE_COMPONENT(Caller)
void Caller::Describe(TypeBuilder<Caller>& t) {
  // Scheduling by name finds the operations registered here. A call scheduled by member pointer is
  // known by the same name: IsInvoking("A") is true after Invoke(&Caller::A, ...).
  t.Method("A", &Caller::A)
      .Method("B", &Caller::B)
      .Method("C", &Caller::C)
      .Method("Chain", &Caller::Chain)
      .Method("ThreeTimes", &Caller::ThreeTimes)
      .Method("StopAtThree", &Caller::StopAtThree)
      .Method("Take", &Caller::Take);
}

class CoreDelayedCalls : public CoreTest {
 protected:
  // Both belong to the fixture's engine. Tests that loop over cases build a new engine per case
  // and leave these two idle.
  Caller* x = Spawn<Caller>("X");
  Caller* y = Spawn<Caller>("Y");

  // Advances the fixture's engine only.
  void Frames(int n, double dt) {
    for (int i = 0; i < n; ++i) engine.Step(dt);
  }
};

TEST_F(CoreDelayedCalls, RunOnceTheDelayHasPassed) {
  struct Case {
    const char* name;
    void (*schedule)(Caller&);
  };
  for (auto c : {
           Case{"by name", [](Caller& x) { x.Invoke("A", 0.25f); }},
           Case{"by member pointer", [](Caller& x) { x.Invoke(&Caller::A, 0.25f); }},
       }) {
    // A new engine restarts the frame count at 1 for each case. The trace is shared between cases,
    // so each one has to empty it with Take.
    auto e = NewEngine(trace);
    auto* caller = e->CreateObject("X")->AddComponent<Caller>();
    c.schedule(*caller);
    EXPECT_TRUE(caller->IsInvoking("A")) << c.name;
    EXPECT_TRUE(caller->IsInvoking()) << c.name;
    EXPECT_FALSE(caller->IsInvoking("B")) << c.name;
    // Game time reaches 0.1, 0.2 and then 0.3, so the delay of 0.25 has first passed in frame 3.
    // The two further frames would show a second run.
    for (int i = 0; i < 5; ++i) e->Step(0.1);
    EXPECT_EQ(trace->Take(), (Lines{"X.A@3"})) << c.name;
    EXPECT_FALSE(caller->IsInvoking("A")) << c.name;
    EXPECT_FALSE(caller->IsInvoking()) << c.name;
  }
}

TEST_F(CoreDelayedCalls, ZeroDelayWaitsForTheNextProcessing) {
  struct Case {
    const char* name;
    std::function<void(Engine&, Caller&)> schedule;
    Lines expected;
  };
  for (const auto& c : {
           Case{"between frames", [](Engine&, Caller&x) { x.Invoke("A", 0); }, {"X.A@1"}},
           Case{"negative delay", [](Engine&, Caller&x) { x.Invoke("A", -1); }, {"X.A@1"}},
           Case{"from a per-frame step",
                [this](Engine&e, Caller&x) {
                  auto* s = e.CreateObject("S")->AddComponent<Scripted>();
                  // The lambda is not mutable, so its once-only flag sits behind a shared pointer.
                  // Without the flag A would be scheduled again in each of the three frames.
                  s->onUpdate = [this, &x, done = std::make_shared<bool>(false)] {
                    if (*done) return;
                    *done = true;
                    // Updates come before delayed calls within a frame, so this call still runs in
                    // the same frame and is noted as X.A@1.
                    x.Invoke("A", 0);
                    EXPECT_EQ(trace->lines, Lines{}) << "ran inside the scheduling call";
                  };
                },
                {"X.A@1"}},
           Case{"from a delayed call: the next frame",
                [](Engine&, Caller&x) { x.Invoke("Chain", 0); },
                {"X.Chain@1", "X.A@2"}},
       }) {
    auto e = NewEngine(trace);
    auto* caller = e->CreateObject("X")->AddComponent<Caller>();
    c.schedule(*e, *caller);
    // In the per-frame case schedule has only installed the step at this point, so the check
    // inside that step covers its Invoke.
    EXPECT_EQ(trace->lines, Lines{}) << c.name << ": ran inside the scheduling call";
    // One step for the first call, one for the call Chain makes, and a third that would expose an
    // unwanted repeat.
    e->Step(0.01);
    e->Step(0.01);
    e->Step(0.01);
    EXPECT_EQ(trace->Take(), c.expected) << c.name;
  }
}

TEST_F(CoreDelayedCalls, DueCallsRunByDueTimeThenSchedulingOrder) {
  // C is scheduled first but runs last, being due at 0.3. The four calls due at 0.1 keep their
  // scheduling order, Y.B, X.A, X.B, X.A, and Y.A follows at 0.2.
  x->Invoke("C", 0.3f);
  y->Invoke("B", 0.1f);
  x->Invoke("A", 0.1f);
  y->Invoke("A", 0.2f);
  x->Invoke("B", 0.1f);
  x->Invoke("A", 0.1f);  // the same name again runs again
  engine.Step(1.0);      // all due within one (capped) frame
  EXPECT_EQ(trace->Take(), (Lines{"Y.B@1", "X.A@1", "X.B@1", "X.A@1", "Y.A@1", "X.C@1"}));
}

TEST_F(CoreDelayedCalls, SameNameTwiceRunsTwice) {
  x->Invoke("A", 0.1f);
  x->Invoke("A", 0.3f);
  // Time goes 0.12, 0.24, 0.36, 0.48: the first call is due by frame 1, the second, at 0.3, by
  // frame 3.
  Frames(4, 0.12);
  EXPECT_EQ(trace->Take(), (Lines{"X.A@1", "X.A@3"}));
}

TEST_F(CoreDelayedCalls, CancelByNameOrAll) {
  struct Case {
    const char* name;
    void (*cancel)(Caller&);
    bool stillInvoking;
    Lines expected;
  };
  for (const auto& c : {
           Case{"by name", [](Caller& x) { x.CancelInvoke("A"); }, true, {"X.B@1", "Y.A@1"}},
           Case{"by member pointer", [](Caller& x) { x.CancelInvoke(&Caller::A); }, true, {"X.B@1", "Y.A@1"}},
           Case{"all", [](Caller& x) { x.CancelInvoke(); }, false, {"Y.A@1"}},
           Case{"unknown name",
                [](Caller& x) { x.CancelInvoke("Nope"); },
                true,
                {"X.A@1", "X.B@1", "Y.A@1", "X.A@2"}},
       }) {
    auto e = NewEngine(trace);
    auto* cx = e->CreateObject("X")->AddComponent<Caller>();
    auto* cy = e->CreateObject("Y")->AddComponent<Caller>();
    cx->Invoke("A", 0.1f);
    cx->Invoke("B", 0.1f);
    cy->Invoke("A", 0.1f);
    // A second A with a later due time: cancelling by name has to remove both, while an unknown
    // name leaves it to run in frame 2.
    cx->Invoke("A", 0.2f);
    c.cancel(*cx);
    // After a cancel of A alone, B is still pending, so the behaviour as a whole counts as
    // invoking.
    EXPECT_EQ(cx->IsInvoking(), c.stillInvoking) << c.name;
    EXPECT_TRUE(cy->IsInvoking("A")) << c.name << ": other behaviours keep theirs";
    // The two steps end at 0.15 and 0.30, past the due times 0.1 and 0.2 respectively.
    e->Step(0.15);
    e->Step(0.15);
    EXPECT_EQ(trace->Take(), c.expected) << c.name;

    cx->Invoke("A", 0.1f);  // a cancelled name can be scheduled again
    // Scheduled at 0.30 and due at 0.40, the new call runs in the step that ends at 0.45, which is
    // frame 3.
    e->Step(0.15);
    EXPECT_EQ(trace->Take(), (Lines{"X.A@3"})) << c.name;
  }
}

TEST_F(CoreDelayedCalls, RepeatingCallsRunEveryPeriod) {
  struct Case {
    const char* name;
    void (*schedule)(Caller&);
  };
  for (auto c : {
           Case{"by name", [](Caller& x) { x.InvokeRepeating("A", 0.11f, 0.2f); }},
           Case{"by member pointer", [](Caller& x) { x.InvokeRepeating(&Caller::A, 0.11f, 0.2f); }},
       }) {
    auto e = NewEngine(trace);
    auto* caller = e->CreateObject("X")->AddComponent<Caller>();
    c.schedule(*caller);
    // Due times are 0.11, 0.31, 0.51, 0.71 and 0.91; frames of 0.05 first pass them at 0.15, 0.35,
    // 0.55, 0.75 and 0.95, which are frames 3, 7, 11, 15 and 19. The odd 0.11 keeps due times off
    // the frame boundaries, where rounding could move a run by a frame.
    for (int i = 0; i < 20; ++i) e->Step(0.05);
    EXPECT_EQ(trace->Take(), (Lines{"X.A@3", "X.A@7", "X.A@11", "X.A@15", "X.A@19"})) << c.name;
    EXPECT_TRUE(caller->IsInvoking("A")) << c.name;
    caller->CancelInvoke("A");
    for (int i = 0; i < 10; ++i) e->Step(0.05);
    EXPECT_EQ(trace->Take(), Lines{}) << c.name;
  }
}

TEST_F(CoreDelayedCalls, ARepeatingCallShorterThanTheFrameDoesNotHoldBackOtherCalls) {
  // Frames of 0.25 s and a watch every 0.1 s: the watch is due again the
  // moment it runs, and runs once a frame; the call due at 1.0 s still comes.
  x->InvokeRepeating("A", 0, 0.1f);
  y->Invoke("B", 1.0f);
  // Both 0.25 and 1.0 are exact in binary, so the fourth frame lands on 1.0 itself, and a call due
  // at exactly the current time runs.
  Frames(6, 0.25);
  const Lines got = trace->Take();
  // Counts entries instead of comparing the whole trace, which leaves open whether A or B goes
  // first in frame 4.
  EXPECT_EQ(std::count(got.begin(), got.end(), "Y.B@4"), 1) << ::testing::PrintToString(got);
  EXPECT_EQ(
      std::count_if(got.begin(), got.end(), [](const std::string& l) { return l.rfind("X.A@", 0) == 0; }), 6);
}

TEST_F(CoreDelayedCalls, RepeatingCallCanCancelItself) {
  // Due at 0.05, 0.15 and 0.25, so it runs in frames 1, 2 and 3. The remaining seven frames would
  // show a repeat that survived the cancel.
  x->InvokeRepeating("ThreeTimes", 0.05f, 0.1f);
  Frames(10, 0.1);
  EXPECT_EQ(trace->Take(), (Lines{"X.ThreeTimes@1", "X.ThreeTimes@2", "X.ThreeTimes@3"}));
  EXPECT_FALSE(x->IsInvoking());
}

TEST_F(CoreDelayedCalls, KeepRunningWhileInactiveOrDisabled) {
  struct Case {
    const char* name;
    void (*mute)(Caller&);
  };
  for (auto c : {
           Case{"object inactive", [](Caller& x) { x.gameObject().SetActive(false); }},
           Case{"parent inactive", [](Caller& x) { x.gameObject().parent()->SetActive(false); }},
           Case{"behaviour disabled", [](Caller& x) { x.SetEnabled(false); }},
       }) {
    auto e = NewEngine(trace);
    // The object gets a parent in all cases because the second one switches the parent off.
    auto* caller = e->CreateObject("X", e->CreateObject("Parent"))->AddComponent<Caller>();
    caller->Invoke("A", 0.05f);
    caller->InvokeRepeating("B", 0.05f, 0.1f);
    // Muted after scheduling and before the first step, so both calls come due while the behaviour
    // is already muted.
    c.mute(*caller);
    e->Step(0.1);
    e->Step(0.1);
    EXPECT_EQ(trace->Take(), (Lines{"X.A@1", "X.B@1", "X.B@2"})) << c.name;
  }
}

TEST_F(CoreDelayedCalls, DieWithTheirObjectOrComponent) {
  struct Case {
    const char* name;
    void (*destroy)(Engine&, Caller&);
  };
  for (auto c : {
           Case{"object", [](Engine&e, Caller&x) { e.Destroy(&x.gameObject()); }},
           Case{"parent object", [](Engine&e, Caller&x) { e.Destroy(x.gameObject().parent()); }},
           Case{"component", [](Engine&e, Caller&x) { e.Destroy(&x); }},
       }) {
    auto e = NewEngine(trace);
    auto* caller = e->CreateObject("X", e->CreateObject("Parent"))->AddComponent<Caller>();
    caller->InvokeRepeating("B", 0.1f, 0.1f);
    caller->Invoke("A", 0.5f);
    e->Step(0.15);
    // Time is 0.15 here and B has run once. The next step reaches 0.30 and runs the repeat due at
    // 0.2 before the destruction completes. A, due at 0.5, and the later repeats are lost.
    c.destroy(*e, *caller);
    e->Step(0.15);  // still there in this frame: its due call runs
    for (int i = 0; i < 10; ++i) e->Step(0.15);
    EXPECT_EQ(trace->Take(), (Lines{"X.B@1", "X.B@2"})) << c.name;
    // The silence alone could hide calls left in the queue, so the count has to drop to zero as
    // well.
    EXPECT_EQ(e->invokes().pendingCount(), 0u) << c.name;
  }
}

// While frozen, a per-frame step that schedules the same pair every frame
// (an attacker's hit and fail calls) adds calls, not entries; every call runs,
// in scheduling order, once time moves.
TEST_F(CoreDelayedCalls, IdenticalCallsDueTogetherShareOneEntryWhileFrozen) {
  auto* s = engine.CreateObject("S")->AddComponent<Scripted>();
  s->onUpdate = [this] {
    // The two delays differ, so while time stands still all the A calls share one due time and all
    // the B calls another, and neither run is interrupted. With equal delays A and B would
    // alternate and each call would need its own entry.
    x->Invoke("A", 1.0f);
    x->Invoke("B", 1.5f);
  };
  engine.Step(0.01);
  engine.time().SetTimeScale(0);
  const size_t entriesAtFreeze = engine.invokes().entryCount();
  constexpr int kFrozenFrames = 1000;
  Frames(kFrozenFrames, 0.02);
  // The frozen frames may open one entry for A and one for B, or join those of the frame before
  // the freeze; both satisfy the bound.
  EXPECT_LE(engine.invokes().entryCount(), entriesAtFreeze + 2) << "entries grow while frozen";
  // Calls are counted one by one even when they share an entry: 1001 frames with two calls each
  // make 2002.
  EXPECT_EQ(engine.invokes().pendingCount(), 2u * (kFrozenFrames + 1));
  EXPECT_EQ(trace->Take(), Lines{});

  // Stops the scheduling first, so that the queue can drain to zero once time moves again.
  s->onUpdate = nullptr;
  engine.time().SetTimeScale(1);
  // 200 frames of 0.02 add 4 seconds, well past the longer delay of 1.5.
  Frames(200, 0.02);
  const Lines ran = trace->Take();
  ASSERT_FALSE(ran.empty());
  // The frame before the freeze scheduled one pair; the frozen frames made
  // the rest due at one time: every A of them, then every B.
  size_t as = 0, bs = 0, firstB = ran.size();
  for (size_t i = 0; i < ran.size(); ++i) {
    if (ran[i].rfind("X.A@", 0) == 0) ++as;
    if (ran[i].rfind("X.B@", 0) == 0) {
      ++bs;
      firstB = std::min(firstB, i);
    }
  }
  EXPECT_EQ(as, kFrozenFrames + 1u);
  EXPECT_EQ(bs, kFrozenFrames + 1u);
  // Indices 0 to 1000 hold the A calls, so the first B must sit at index 1001.
  EXPECT_EQ(firstB, kFrozenFrames + 1u) << "all the A calls run before the first B";
  EXPECT_EQ(engine.invokes().pendingCount(), 0u);
  EXPECT_EQ(engine.invokes().entryCount(), 0u);
}

// Only a run of identical calls shares an entry: anything in between keeps
// its place, and a cancel or a call scheduled by a running call is seen by
// the calls of a shared entry that are still to run.
TEST_F(CoreDelayedCalls, SharedEntriesKeepOrderCancelsAndTheNextProcessing) {
  struct Case {
    const char* name;
    std::function<void(Caller&, Caller&)> schedule;
    // Entries right after scheduling, before any step.
    size_t entries;
    Lines expected;
  };
  for (const auto& c : {
           Case{"run of one call",
                [](Caller&x, Caller&) {
                  for (int i = 0; i < 3; ++i) x.Invoke("A", 0.1f);
                },
                1,
                {"X.A@1", "X.A@1", "X.A@1"}},
           Case{"other object between",
                [](Caller&x, Caller&y) {
                  x.Invoke("A", 0.1f);
                  y.Invoke("A", 0.1f);
                  x.Invoke("A", 0.1f);
                },
                3,
                {"X.A@1", "Y.A@1", "X.A@1"}},
           Case{"other operation between",
                [](Caller&x, Caller&) {
                  x.Invoke("A", 0.1f);
                  x.Invoke("B", 0.1f);
                  x.Invoke("A", 0.1f);
                },
                3,
                {"X.A@1", "X.B@1", "X.A@1"}},
           Case{"other due time between: order by due time",
                [](Caller&x, Caller&) {
                  x.Invoke("A", 0.1f);
                  // Scheduled between the two A calls but due earlier, so it does not part them in
                  // due order: they share one entry and B has the other.
                  x.Invoke("B", 0.05f);
                  x.Invoke("A", 0.1f);
                },
                2,
                {"X.B@1", "X.A@1", "X.A@1"}},
           Case{"repeating and one-shot differ",
                [](Caller&x, Caller&) {
                  x.Invoke("A", 0.1f);
                  // Same name and due time as the one-shot, yet a separate entry, since this one
                  // has to come back. Its repeat, due at 0.6, lies beyond the last step, which
                  // ends at 0.45.
                  x.InvokeRepeating("A", 0.1f, 0.5f);
                },
                2,
                {"X.A@1", "X.A@1"}},
           Case{"cancel between: a fresh entry",
                [](Caller&x, Caller&) {
                  x.Invoke("A", 0.1f);
                  // The cancelled entry is still counted until the queue is processed, so two
                  // entries remain although a single A runs.
                  x.CancelInvoke("A");
                  x.Invoke("A", 0.1f);
                },
                2,
                {"X.A@1"}},
           Case{"a run cancels the rest",
                [](Caller&x, Caller&) {
                  // The third run cancels the name, and the two calls left in the same shared
                  // entry are dropped.
                  for (int i = 0; i < 5; ++i) x.Invoke("StopAtThree", 0.1f);
                },
                1,
                {"X.StopAtThree@1", "X.StopAtThree@1", "X.StopAtThree@1"}},
           Case{"zero-delay calls from a run wait for the next processing",
                [](Caller&x, Caller&) {
                  // Both Chain calls run in frame 1 and each schedules an A, so frame 2 has two of
                  // them.
                  for (int i = 0; i < 2; ++i) x.Invoke("Chain", 0.1f);
                },
                1,
                {"X.Chain@1", "X.Chain@1", "X.A@2", "X.A@2"}},
       }) {
    auto e = NewEngine(trace);
    auto* cx = e->CreateObject("X")->AddComponent<Caller>();
    auto* cy = e->CreateObject("Y")->AddComponent<Caller>();
    c.schedule(*cx, *cy);
    EXPECT_EQ(e->invokes().entryCount(), c.entries) << c.name;
    e->Step(0.15);
    e->Step(0.15);
    cx->CancelInvoke();  // the repeating case's repeats
    // A last step that must add nothing to the trace, whatever the case left behind.
    e->Step(0.15);
    EXPECT_EQ(trace->Take(), c.expected) << c.name;
    EXPECT_EQ(e->invokes().pendingCount(), 0u) << c.name;
  }
}

// Identical repeating calls stay one entry from period to period, and each
// of them runs every period.
TEST_F(CoreDelayedCalls, IdenticalRepeatingCallsStayOneEntry) {
  for (int i = 0; i < 3; ++i) x->InvokeRepeating("A", 0.1f, 0.25f);
  EXPECT_EQ(engine.invokes().entryCount(), 1u);
  engine.Step(0.15);
  // The calls are due at 0.1 and then 0.35; the steps end at 0.15 and 0.40, so all three run once
  // in each frame.
  engine.Step(0.25);
  EXPECT_EQ(trace->Take(), (Lines{"X.A@1", "X.A@1", "X.A@1", "X.A@2", "X.A@2", "X.A@2"}));
  EXPECT_EQ(engine.invokes().entryCount(), 1u);
  // Three calls behind the single entry.
  EXPECT_EQ(engine.invokes().pendingCount(), 3u);
  x->CancelInvoke("A");
  // Ends at 0.65, past the 0.60 at which the next repeat would have been due.
  engine.Step(0.25);
  EXPECT_EQ(trace->Take(), Lines{});
  EXPECT_EQ(engine.invokes().pendingCount(), 0u);
}

TEST_F(CoreDelayedCalls, UnknownOperationLogsOneLine) {
  struct Case {
    const char* name;
    void (*schedule)(Caller&);
    const char* mentioned;
  };
  for (auto c : {
           Case{"unknown name", [](Caller& x) { x.Invoke("Nope", 0.1f); }, "Nope"},
           Case{"unknown repeating", [](Caller& x) { x.InvokeRepeating("Nada", 0.1f, 0.1f); }, "Nada"},
           Case{"needs arguments", [](Caller& x) { x.Invoke("Take", 0.1f); }, "Take"},
       }) {
    auto sink = std::make_shared<MemorySink>();
    auto e = NewEngine(trace, sink);
    auto* caller = e->CreateObject("X")->AddComponent<Caller>();
    c.schedule(*caller);
    // The line is logged by the scheduling call itself, before any step has run.
    ASSERT_EQ(sink->Lines().size(), 1u) << c.name;
    EXPECT_NE(sink->Lines()[0].find(c.mentioned), std::string::npos) << c.name << ": " << sink->Lines()[0];
    EXPECT_FALSE(caller->IsInvoking()) << c.name;
    // Passes the delay of 0.1, to show that a refused call neither runs nor logs again when its
    // time comes.
    e->Step(0.2);
    EXPECT_EQ(trace->Take(), Lines{}) << c.name;
    EXPECT_EQ(sink->Lines().size(), 1u) << c.name;
  }
}

}  // namespace
}  // namespace morva::core_test
