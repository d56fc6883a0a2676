#pragma once
// The animator: a small state machine over the clips of its object's
// Animation component, driven by boolean parameters.
//
//   animator->SetBool("isWalking", true);
//
// Each state names a clip of the Animation on the same object ("" for a
// state that plays nothing). Every Late phase, while the animator is enabled
// and its object active, the transitions are checked in list order; the
// first one that leaves the current state (`from` is its name, or "*" for
// any other state) and whose parameter has the wanted value switches to its
// `to` state and plays that state's clip from the beginning. At most one
// transition is taken per frame. The first update enters `defaultState`
// (the first state when it is "") and plays its clip; transitions are then
// checked in the same frame.
//
// Parameters are declared in `parameters` with their start values; names
// used by transitions count as declared too (starting false). SetBool on a
// name that is neither logs one line, once per name, and stores the value
// anyway, so a transition added later by a designer finds it. GetBool of a
// name never set reads false.
//
// Scene files:
//   { "type": "Animator",
//     "fields": { "parameters": { "isWalking": false, "isAttacking": false },
//                 "defaultState": "Idle",
//                 "states": [ { "name": "Idle", "clip": "MorvaIdle" },
//                             { "name": "Walk", "clip": "MorvaWalk" } ],
//                 "transitions": [
//                   { "from": "Idle", "to": "Walk", "parameter": "isWalking", "value": true },
//                   { "from": "Walk", "to": "Idle", "parameter": "isWalking", "value": false } ] } }
// A state or transition of the wrong shape is reported and left out.
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/reflect/builder.h"

namespace morva {

class Animation;

struct AnimatorState {
  std::string name;
  std::string clip;  // a clip of the object's Animation; "" plays nothing
};

struct AnimatorTransition {
  std::string from;  // a state name, or "*" for any state but `to`
  std::string to;
  std::string parameter;
  bool value = true;
};

class Animator : public Behaviour {
  MORVA_COMPONENT(Animator, Behaviour)
 public:
  static constexpr std::string_view kAnyState = "*";

  std::map<std::string, bool> parameters;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;
  std::string defaultState;  // "": the first state

  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  // The state it is in ("" before its first update).
  const std::string& currentState() const { return current_; }
  bool IsInState(std::string_view name) const { return current_ == name; }
  const AnimatorState* FindState(std::string_view name) const;

  // ---- For AnimationSystem ----------------------------------------------
  // One Late-phase step: enters the default state the first time, then
  // takes at most one transition.
  void Advance();

 protected:
  void Awake() override;

 private:
  void Enter(const AnimatorState& state);
  bool Declared(std::string_view name) const;
  void SetBoolOperation(std::string name, bool value) { SetBool(name, value); }
  bool GetBoolOperation(std::string name) { return GetBool(name); }
  std::string CurrentStateOperation() { return current_; }

  std::string current_;
  bool entered_ = false;
  std::set<std::string, std::less<>> warned_;  // parameters, states and clips already reported
};

template <>
struct ValueTraits<AnimatorState> {
  static const char* Name() { return "AnimatorState"; }
  static Json ToJson(const AnimatorState& s);
  static bool FromJson(const Json& j, AnimatorState& out, const FieldContext& ctx);
};

template <>
struct ValueTraits<AnimatorTransition> {
  static const char* Name() { return "AnimatorTransition"; }
  static Json ToJson(const AnimatorTransition& t);
  static bool FromJson(const Json& j, AnimatorTransition& out, const FieldContext& ctx);
};

// Lists keep their good entries; each bad one is reported and left out.
template <>
struct ValueTraits<std::vector<AnimatorState>> {
  static const char* Name() { return "vector<AnimatorState>"; }
  static Json ToJson(const std::vector<AnimatorState>& v);
  static bool FromJson(const Json& j, std::vector<AnimatorState>& out, const FieldContext& ctx);
};

template <>
struct ValueTraits<std::vector<AnimatorTransition>> {
  static const char* Name() { return "vector<AnimatorTransition>"; }
  static Json ToJson(const std::vector<AnimatorTransition>& v);
  static bool FromJson(const Json& j, std::vector<AnimatorTransition>& out, const FieldContext& ctx);
};

}  // namespace morva
