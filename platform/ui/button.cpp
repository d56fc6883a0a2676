/*
 * Stores button calls as JSON and carries them out when the button is clicked. A pointer press is
 * counted in OnPointerDown, and OnPointerUp calls Click if the release falls within the button's
 * screen rectangle. Click finds each call's component and method by name, runs them in order, then
 * runs the listeners added by code, each inside Engine::Guard.
 */
#include "platform/ui/button.h"

#include "platform/core/engine.h"

namespace morva {

Json ValueTraits<ButtonCall>::ToJson(const ButtonCall& c) {
  return {{"target", ObjectToPathJson(c.target.Get())},
          {"component", c.component},
          {"method", c.method},
          {"args", c.args}};
}

bool ValueTraits<ButtonCall>::FromJson(const Json& j, ButtonCall& out, const FieldContext& ctx) {
  if (!j.is_object() || !j.contains("component") || !j["component"].is_string() || !j.contains("method") ||
      !j["method"].is_string()) {
    ctx.Problem("a button call needs \"target\", \"component\" and \"method\", got " + j.dump());
    return false;
  }
  out.component = j["component"].get<std::string>();
  out.method = j["method"].get<std::string>();
  out.args = j.value("args", Json::array());
  // A single value is accepted as a one-item list: 5 becomes [5].
  if (!out.args.is_array()) out.args = Json::array({out.args});
  if (!j.contains("target") || j["target"].is_null()) {
    out.target = nullptr;
    return true;
  }
  Object* o = ResolveReference(j["target"], nullptr, ctx);
  out.target = static_cast<GameObject*>(o);
  // Kept so that Click can look the target up again. It is stored even when the lookup above found
  // nothing and false is returned.
  if (j["target"].is_string()) out.targetPath = j["target"].get<std::string>();
  return o != nullptr;
}

MORVA_DEFINE_COMPONENT(Button)

void Button::Describe(TypeBuilder<Button>& t) {
  t.Field("interactable", &Button::interactable)
      .Field("onClick", &Button::onClick)
      .Method("Click", &Button::Click);
}

static Component* FindByTypeName(GameObject& g, const std::string& name) {
  for (auto& c : g.components())
    for (const TypeInfo* t = &c->Type(); t; t = t->base)
      if (t->name == name) return c.get();
  return nullptr;
}

void Button::Click() {
  if (!interactable || !isActiveAndEnabled()) return;
  Engine& e = engine();
  if (clicking_) {
    Log("Button " + gameObject().path() + ": click refused; its own click is still running");
    return;
  }
  // Destroys wait for the end of the frame, so the button outlives its click.
  clicking_ = true;
  // Clears the flag on every way out of Click, an exception included; a flag left set would refuse
  // all later clicks.
  struct ClickingReset {
    bool& flag;
    ~ClickingReset() { flag = false; }
  } reset{clicking_};
  auto calls = onClick;  // a handler may rebind the button
  for (const ButtonCall& call : calls) {
    GameObject* target = call.target.Get();
    // The reference was set but its object is gone, so an object now at the same path takes its
    // place.
    if (!target && call.target.wasSet() && !call.targetPath.empty()) target = e.FindPath(call.targetPath);
    Component* c = target ? FindByTypeName(*target, call.component) : nullptr;
    const MethodInfo* m = c ? c->Type().FindMethod(call.method) : nullptr;
    // Covers a missing target, component or method alike; the remaining calls still run.
    if (!m) {
      Log("Button " + gameObject().path() + ": cannot call " + call.component + "." + call.method +
          (target ? "" : " (no target)"));
      continue;
    }
    FieldContext ctx;
    ctx.engine = &e;
    e.Guard(c, m->name.c_str(), [&] { m->call(*c, call.args, ctx); });
  }
  // Copied because a listener may call AddListener, which can reallocate the vector being walked.
  auto listeners = listeners_;
  for (auto& l : listeners) e.Guard(this, "onClick", l);
}

void Button::AddListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }

void Button::OnPointerDown(const PointerEventData&) { ++pressCount_; }

void Button::OnPointerUp(const PointerEventData& e) {
  // A release without a counted press is ignored, which also keeps the count from going below
  // zero.
  if (pressCount_ == 0) return;
  --pressCount_;
  const PointerRouter* router = engine().Service<PointerRouter>();
  std::optional<Rect> r = router ? router->ScreenRectOf(gameObject()) : std::nullopt;
  if (r && r->Contains(e.position)) Click();
}

}  // namespace morva
