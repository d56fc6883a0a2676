#pragma once
// The ad gate's hand-over: the callback a gate call brings (the scene change
// it holds back) and whether the latest call's callback has run.
//
// A held callback runs at most once: it is taken out of the gate before it
// runs, so a gate call made from inside it holds its own callback and flag.
// A later gate call replaces one still held; the replaced one never runs.
#include <functional>
#include <utility>

#include "platform/reflect/builder.h"

namespace morva {

class AdGate {
 public:
  using Callback = std::function<void()>;

  // A gate call begins with `callback` (empty: none); it has not run yet.
  void Begin() { executed_ = false; }
  void Hold(Callback callback) { held_ = std::move(callback); }
  // Runs the held callback, if any, and marks the latest call's as run.
  // Without one nothing changes.
  void RunHeld();

  const Callback& held() const { return held_; }
  void SetHeld(const Callback& callback) { held_ = callback; }
  bool executed() const { return executed_; }
  void SetExecuted(bool executed) { executed_ = executed; }

 private:
  Callback held_ = [] {};  // the do-nothing callback until the first gate call
  bool executed_ = true;
};

// Runs `callback` once if it is held, leaving it empty first.
void RunOnce(AdGate::Callback& callback);

// A held callback as scene files and the driver see it: it reads as "held?";
// true writes a callback that does nothing, false writes none.
template <>
struct ValueTraits<AdGate::Callback> {
  static const char* Name() { return "callback"; }
  static Json ToJson(const AdGate::Callback& v) { return static_cast<bool>(v); }
  static bool FromJson(const Json& j, AdGate::Callback& out, const FieldContext& ctx) {
    bool held = false;
    if (!ValueTraits<bool>::FromJson(j, held, ctx)) return false;
    out = held ? AdGate::Callback([] {}) : AdGate::Callback();
    return true;
  }
};

}  // namespace morva
