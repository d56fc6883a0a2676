/*
 * Keeps a behaviour's own side of its delayed calls and passes the rest to the engine: the invoke
 * queue holds the schedule, the scheduler the routines. A call is looked up in the type's table,
 * given a due time and queued; cancelling works on the per-method counts in invokes_. Teardown
 * sets tornDown_ first, after which new calls and routines are refused.
 */
#include "platform/core/behaviour.h"

#include "platform/core/engine.h"

namespace morva {

const TypeInfo& Behaviour::StaticType() {
  static const TypeInfo info = [] {
    TypeInfo t;
    t.name = "Behaviour";
    t.base = &Component::StaticType();
    t.isAbstract = true;
    t.fields.push_back(
        FieldInfo{"enabled", "bool", false,
                  [](const Component& c) { return Json(static_cast<const Behaviour&>(c).enabled()); },
                  [](Component& c, const Json& v, const FieldContext& ctx) {
                    // A value of the wrong kind is reported and leaves the flag as it was; a good
                    // one goes through SetEnabled, so the hooks follow.
                    if (!v.is_boolean()) return ctx.Problem("expected true or false, got " + v.dump());
                    static_cast<Behaviour&>(c).SetEnabled(v.get<bool>());
                  }});
    return t;
  }();
  return info;
}

// OnEnable or OnDisable may run inside this call. On an inactive object, or while a scene is being
// built, only the flag changes.
void Behaviour::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  engine().RefreshBehaviour(*this);
}

// The reference lasts only until another method is added, as invokes_ may then reallocate.
Behaviour::InvokeCount& Behaviour::CountFor(const MethodInfo* method) {
  for (auto& c : invokes_)
    if (c.method == method) return c;
  invokes_.push_back({method, 0, 0});
  return invokes_.back();
}

const Behaviour::InvokeCount* Behaviour::FindCount(std::string_view name) const {
  for (auto& c : invokes_)
    if (c.method->name == name) return &c;
  return nullptr;
}

void Behaviour::InvokeMethod(const MethodInfo* method, float delay, float period) {
  if (tornDown_) return;
  MORVA_ASSERT(method->call0 != nullptr, "only parameterless operations can be delayed");
  Engine& e = engine();
  // A negative delay counts as zero: at time 10, a delay of 1.5 is due at 11.5 and one of -2 at
  // 10.
  double due = e.time().timeAsDouble() + (delay > 0 ? delay : 0);
  e.invokes().Schedule(*this, *method, due, period);
}

void Behaviour::Invoke(std::string_view method, float delay) {
  const MethodInfo* m = Type().FindMethod(method);
  if (!m || !m->call0) {
    Log(Type().name + ": no parameterless operation named '" + std::string(method) + "' to invoke");
    return;
  }
  InvokeMethod(m, delay, 0);
}

void Behaviour::InvokeRepeating(std::string_view method, float delay, float period) {
  const MethodInfo* m = Type().FindMethod(method);
  if (!m || !m->call0) {
    Log(Type().name + ": no parameterless operation named '" + std::string(method) + "' to invoke");
    return;
  }
  // Zero is what Invoke passes for a single call, so a repeating one must be above it.
  MORVA_ASSERT(period > 0, "a repeating delayed call needs a positive period");
  InvokeMethod(m, delay, period);
}

void Behaviour::CancelInvoke(std::string_view method) {
  for (auto& c : invokes_)
    if (c.method->name == method && c.pending > 0) {
      // With three calls pending, three are marked dead and the count drops to 0, so cancelling
      // again marks none twice. The entry stays, keeping its epoch.
      engine().invokes().MarkDead(c.pending);
      c.pending = 0;
      ++c.epoch;
    }
}

void Behaviour::CancelInvoke() {
  for (auto& c : invokes_)
    if (c.pending > 0) {
      engine().invokes().MarkDead(c.pending);
      c.pending = 0;
      ++c.epoch;
    }
}

bool Behaviour::IsInvoking(std::string_view method) const {
  const InvokeCount* c = FindCount(method);
  return c && c->pending > 0;
}

bool Behaviour::IsInvoking() const {
  for (auto& c : invokes_)
    if (c.pending > 0) return true;
  return false;
}

RoutineId Behaviour::StartRoutine(Routine routine) {
  // An OnDestroy hook that starts a routine gets an empty id.
  if (tornDown_) return {};
  return engine().routines().Start(*this, std::move(routine));
}

void Behaviour::StopRoutine(RoutineId id) { engine().routines().Stop(id); }

void Behaviour::StopAllRoutines() { engine().routines().StopAll(*this); }

void Behaviour::Log(std::string_view line) const { engine().log().Write(line); }

}  // namespace morva
