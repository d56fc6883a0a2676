/*
 * Builds engines on a manual clock and turns the hooks of the shared behaviours into trace lines.
 * Recorder::Note and Quiet's methods all go through Write, which looks up the Trace as a service
 * of the behaviour's own engine, so two engines with separate traces keep separate records.
 * NewEngine provides the trace before it returns, ahead of any AddComponent, whose Awake already
 * writes.
 */
#include "tests/platform/core/core_test_support.h"

namespace morva::core_test {

std::vector<std::string> Matching(const std::vector<std::string>& lines, std::string_view fragment) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (l.find(fragment) != std::string::npos) out.push_back(l);
  return out;
}

std::unique_ptr<Engine> NewEngine(std::shared_ptr<Trace> trace, std::shared_ptr<MemorySink> log) {
  auto engine = std::make_unique<Engine>(Engine::Options{std::make_unique<ManualClock>()});
  if (trace) engine->Provide(std::move(trace));
  if (log) engine->log().AddSink(std::move(log));
  return engine;
}

Routine NoteLater(Trace* trace, std::string line, float seconds, std::shared_ptr<bool> ended) {
  // A local of the coroutine frame: the flag is set after the line is added, or when the frame is
  // freed during the wait.
  ScopeFlag guard{std::move(ended)};
  co_await WaitSeconds(seconds);
  trace->Add(std::move(line));
}

static void Write(const Behaviour& b, std::string_view what) {
  // An engine built without a trace has no such service, and nothing is written.
  if (auto* t = b.engine().Service<Trace>()) t->Add(b.name() + "." + std::string(what));
}

MORVA_DEFINE_COMPONENT(Recorder)
void Recorder::Describe(TypeBuilder<Recorder>& t) {
  t.Method("Ping", &Recorder::Ping).Method("Pong", &Recorder::Pong).Method("PingSoon", &Recorder::PingSoon);
}
void Recorder::Note(std::string_view what) const { Write(*this, what); }

MORVA_DEFINE_COMPONENT(Quiet)
void Quiet::Describe(TypeBuilder<Quiet>& t) { t.Method("Ping", &Quiet::Ping); }
void Quiet::Ping() { Write(*this, "Ping"); }
void Quiet::Awake() { Write(*this, "Awake"); }
void Quiet::OnEnable() { Write(*this, "OnEnable"); }
void Quiet::Start() { Write(*this, "Start"); }
void Quiet::OnDisable() { Write(*this, "OnDisable"); }
void Quiet::OnDestroy() { Write(*this, "OnDestroy"); }

MORVA_DEFINE_COMPONENT(Scripted)
void Scripted::Describe(TypeBuilder<Scripted>&) {}

}  // namespace morva::core_test
