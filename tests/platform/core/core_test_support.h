#pragma once
// Shared pieces of the engine core tests: a trace that behaviours write their
// hooks into, a few small behaviours, and a fixture holding one engine on a
// manual clock with its log captured in memory.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/reflect/builder.h"

namespace morva::core_test {

// What happened, in order. Behaviours find it as an engine service, so it is
// there before their first hook runs (Awake runs inside AddComponent).
struct Trace {
  std::vector<std::string> lines;
  void Add(std::string line) { lines.push_back(std::move(line)); }
  // Everything so far, and a fresh start.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(lines);
    return out;
  }
};

// The entries that contain `fragment`, in order.
std::vector<std::string> Matching(const std::vector<std::string>& lines, std::string_view fragment);

// Writes "<object>.<hook>" for every hook and for its delayed-call targets.
class Recorder : public Behaviour {
  MORVA_COMPONENT(Recorder, Behaviour)
 public:
  void Ping() { Note("Ping"); }
  void Pong() { Note("Pong"); }
  // A delayed call that schedules another one with no delay.
  void PingSoon() {
    Note("PingSoon");
    Invoke("Ping", 0);
  }
  void Note(std::string_view what) const;

 protected:
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { Note("Update"); }
  void FixedUpdate() override { Note("FixedUpdate"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }
};

// Records its creation, enable and teardown hooks only; no per-frame steps.
class Quiet : public Behaviour {
  MORVA_COMPONENT(Quiet, Behaviour)
 public:
  void Ping();

 protected:
  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;
};

// Runs what the test gives it each frame.
class Scripted : public Behaviour {
  MORVA_COMPONENT(Scripted, Behaviour)
 public:
  std::function<void()> onUpdate;

 protected:
  void Update() override {
    if (onUpdate) onUpdate();
  }
};

// Sets a shared flag when it goes away: put one in a routine's body to see
// that its frame (and every local in it) was freed.
struct ScopeFlag {
  std::shared_ptr<bool> flag;
  ~ScopeFlag() {
    if (flag) *flag = true;
  }
};

// Waits `seconds` of game time, then adds `line` to `trace`. `ended` is set
// when the routine's frame is freed, however it ends.
Routine NoteLater(Trace* trace, std::string line, float seconds, std::shared_ptr<bool> ended = nullptr);

// A further engine on a manual clock with `trace` provided and `log` attached.
std::unique_ptr<Engine> NewEngine(std::shared_ptr<Trace> trace, std::shared_ptr<MemorySink> log = nullptr);

// One engine on a manual clock; the trace is provided and the log captured.
class CoreTest : public ::testing::Test {
 protected:
  CoreTest() {
    engine.Provide(trace);
    engine.log().AddSink(log);
  }

  // A new root (or child) object carrying one component of type T.
  template <class T>
  T* Spawn(std::string name, GameObject* parent = nullptr) {
    return engine.CreateObject(std::move(name), parent)->AddComponent<T>();
  }

  std::shared_ptr<Trace> trace = std::make_shared<Trace>();
  std::shared_ptr<MemorySink> log = std::make_shared<MemorySink>();
  Engine engine{Engine::Options{std::make_unique<ManualClock>()}};
};

}  // namespace morva::core_test
