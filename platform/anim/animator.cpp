/*
 * Runs the state machine and converts its states and transitions to and from JSON. Awake registers
 * the component with the animation system, whose step calls Advance; Advance tests the parameters
 * against the transitions and hands the chosen state to Enter, which starts the clip on the
 * Animation beside it. States are matched by name, not by index, so the lists may change between
 * steps. Problems met while stepping are logged once, with warned_ holding the keys already
 * reported.
 */
#include "platform/anim/animator.h"

#include "platform/anim/animation.h"
#include "platform/anim/animation_system.h"
#include "platform/core/engine.h"

namespace morva {

MORVA_DEFINE_COMPONENT(Animator)

void Animator::Describe(TypeBuilder<Animator>& t) {
  t.Field("parameters", &Animator::parameters)
      .Field("states", &Animator::states)
      .Field("transitions", &Animator::transitions)
      .Field("defaultState", &Animator::defaultState)
      .Property("enabled", static_cast<bool (Animator::*)() const>(&Behaviour::enabled),
                static_cast<void (Animator::*)(bool)>(&Behaviour::SetEnabled))
      .Method("SetBool", &Animator::SetBoolOperation)
      .Method("GetBool", &Animator::GetBoolOperation)
      .Method("currentState", &Animator::CurrentStateOperation);
}

void Animator::Awake() {
  if (AnimationSystem* system = engine().Service<AnimationSystem>())
    system->Add(*this);
  else
    Log("Animator " + gameObject().path() + ": no animation system installed; states never change");
}

bool Animator::Declared(std::string_view name) const {
  if (parameters.count(std::string(name))) return true;
  for (const AnimatorTransition& t : transitions)
    if (t.parameter == name) return true;
  return false;
}

void Animator::SetBool(std::string_view name, bool value) {
  // The insert runs for undeclared names alone, and its second is true just the first time. The
  // prefix keeps a parameter and a clip of the same name apart in warned_. This test must come
  // before the store below, which makes the name declared.
  if (!Declared(name) && warned_.insert("parameter\n" + std::string(name)).second)
    Log("Animator " + gameObject().path() + ": no parameter '" + std::string(name) +
        "' is declared; the value is kept");
  parameters[std::string(name)] = value;
}

bool Animator::GetBool(std::string_view name) const {
  // Unlike [], find does not add the name, so reading a parameter does not declare it.
  auto it = parameters.find(std::string(name));
  return it != parameters.end() && it->second;
}

const AnimatorState* Animator::FindState(std::string_view name) const {
  for (const AnimatorState& s : states)
    if (s.name == name) return &s;
  return nullptr;
}

void Animator::Enter(const AnimatorState& state) {
  // Set before the clip is looked at, so the state changes even when its clip is empty or cannot
  // be found; in those cases nothing here stops what the Animation was playing.
  current_ = state.name;
  if (state.clip.empty()) return;
  Animation* animation = GetComponent<Animation>();
  if (!animation) {
    if (warned_.insert("animation").second)
      Log("Animator " + gameObject().path() + ": no Animation component to play '" + state.clip + "'");
    return;
  }
  if (!animation->FindClip(state.clip)) {
    if (warned_.insert("clip\n" + state.clip).second)
      Log("Animator " + gameObject().path() + ": state '" + state.name +
          "' names no clip of the Animation ('" + state.clip + "')");
    return;
  }
  animation->Play(state.clip);
}

void Animator::Advance() {
  if (!entered_) {
    if (states.empty()) return;  // nothing to enter yet (states may still be filled in)
    entered_ = true;
    const AnimatorState* start = defaultState.empty() ? &states.front() : FindState(defaultState);
    if (!start) {
      if (warned_.insert("default").second)
        Log("Animator " + gameObject().path() + ": no state named '" + defaultState + "'; starting in '" +
            states.front().name + "'");
      start = &states.front();
    }
    // A copy, because hooks set off by Enter may change states and leave start dangling.
    const AnimatorState entered = *start;
    Enter(entered);
  }
  // List order is priority. In Idle with isWalking and isAttacking both true, an Idle to Walk
  // entry wins over an Idle to Attack entry listed after it, and on the next step the latter no
  // longer applies because the state is Walk.
  for (size_t i = 0; i < transitions.size(); ++i) {
    const AnimatorTransition& t = transitions[i];
    // A "*" entry that leads to the current state is passed over; otherwise it would restart that
    // state's clip on each step while its parameter matched.
    const bool leaves = t.from == kAnyState ? t.to != current_ : t.from == current_;
    if (!leaves || GetBool(t.parameter) != t.value) continue;
    const AnimatorState* target = FindState(t.to);
    if (!target) {
      if (warned_.insert("to\n" + std::to_string(i)).second)
        Log("Animator " + gameObject().path() + ": transition " + std::to_string(i) +
            " leads to no state ('" + t.to + "'); it is never taken");
      continue;
    }
    const AnimatorState next = *target;  // Enter runs hooks that may change the lists
    Enter(next);
    return;
  }
}

// ---- JSON -------------------------------------------------------------------

namespace {

// Returns whether the member is acceptable. A missing one passes if optional and leaves out as it
// was, a value that is not a string fails, and an empty string fails when required. So {"name":
// "Idle"} is a state with an empty clip, while {"name": ""} is refused.
bool StringMember(const Json& j, const char* key, bool required, std::string& out) {
  auto it = j.find(key);
  if (it == j.end()) return !required;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return !required || !out.empty();
}

}  // namespace

Json ValueTraits<AnimatorState>::ToJson(const AnimatorState& s) {
  return {{"name", s.name}, {"clip", s.clip}};
}

bool ValueTraits<AnimatorState>::FromJson(const Json& j, AnimatorState& out, const FieldContext& ctx) {
  AnimatorState s;
  if (!j.is_object() || !StringMember(j, "name", true, s.name) || !StringMember(j, "clip", false, s.clip)) {
    ctx.Problem("state: expected {\"name\": ..., \"clip\": ...}, got " + j.dump());
    return false;
  }
  out = std::move(s);
  return true;
}

Json ValueTraits<AnimatorTransition>::ToJson(const AnimatorTransition& t) {
  return {{"from", t.from}, {"to", t.to}, {"parameter", t.parameter}, {"value", t.value}};
}

bool ValueTraits<AnimatorTransition>::FromJson(const Json& j, AnimatorTransition& out,
                                               const FieldContext& ctx) {
  AnimatorTransition t;
  bool ok = j.is_object() && StringMember(j, "from", true, t.from) && StringMember(j, "to", true, t.to) &&
            StringMember(j, "parameter", true, t.parameter);
  if (ok) {
    auto v = j.find("value");
    if (v != j.end()) {
      // Without this member t.value keeps its default, true; the number 1 or the text "true"
      // refuses the whole transition.
      ok = v->is_boolean();
      if (ok) t.value = v->get<bool>();
    }
  }
  if (!ok) {
    ctx.Problem("transition: expected {\"from\", \"to\", \"parameter\", \"value\": true/false}, got " +
                j.dump());
    return false;
  }
  out = std::move(t);
  return true;
}

namespace {

template <class T>
Json ListToJson(const std::vector<T>& v) {
  Json a = Json::array();
  for (const T& e : v) a.push_back(ValueTraits<T>::ToJson(e));
  return a;
}

// Reads each element on its own; a refused one is reported by its own FromJson and skipped, so
// three entries with one bad give a list of two. The result replaces out, and an array with no
// good entry still succeeds with an empty list. A value that is not an array fails and leaves out
// unchanged.
template <class T>
bool ListFromJson(const Json& j, std::vector<T>& out, const FieldContext& ctx) {
  if (!j.is_array()) {
    ctx.Problem("expected an array, got " + j.dump().substr(0, 120));
    return false;
  }
  std::vector<T> result;
  for (const Json& e : j) {
    T value;
    if (ValueTraits<T>::FromJson(e, value, ctx)) result.push_back(std::move(value));
  }
  out = std::move(result);
  return true;
}

}  // namespace

Json ValueTraits<std::vector<AnimatorState>>::ToJson(const std::vector<AnimatorState>& v) {
  return ListToJson(v);
}
bool ValueTraits<std::vector<AnimatorState>>::FromJson(const Json& j, std::vector<AnimatorState>& out,
                                                       const FieldContext& ctx) {
  return ListFromJson(j, out, ctx);
}
Json ValueTraits<std::vector<AnimatorTransition>>::ToJson(const std::vector<AnimatorTransition>& v) {
  return ListToJson(v);
}
bool ValueTraits<std::vector<AnimatorTransition>>::FromJson(const Json& j,
                                                            std::vector<AnimatorTransition>& out,
                                                            const FieldContext& ctx) {
  return ListFromJson(j, out, ctx);
}

}  // namespace morva
