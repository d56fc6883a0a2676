#include "app/driver.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <thread>

#include "platform/sdk/sim/simulators.h"
#include "platform/reflect/builder.h"
#include "platform/ui/button.h"
#include "platform/ui/pointer_router.h"

namespace morva {

namespace {

Json Error(std::string text) { return {{"ok", false}, {"error", std::move(text)}}; }

Json Vec(Vec3 v) { return Json::array({v.x, v.y, v.z}); }

bool ReadVec3(const Json& j, Vec3& out) {
  if (!j.is_array() || j.size() != 3) return false;
  for (auto& e : j)
    if (!e.is_number()) return false;
  out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
  return true;
}

// A positive, finite frame length no longer than a few seconds.
bool ReadDt(const Json& cmd, double& dt, std::string& error) {
  dt = 1.0 / 60.0;
  if (!cmd.contains("dt")) return true;
  const Json& v = cmd["dt"];
  if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() <= 0 || v.get<double>() > 10) {
    error = "\"dt\" must be a number of seconds in (0, 10]";
    return false;
  }
  dt = v.get<double>();
  return true;
}

bool TypeNamed(const TypeInfo& type, const std::string& name) {
  for (const TypeInfo* t = &type; t; t = t->base)
    if (t->name == name) return true;
  return false;
}

constexpr long kMaxFramesPerCommand = 10'000'000;

}  // namespace

int Driver::Run(std::istream& in, std::ostream& out) {
  std::string line;
  bool quit = false;
  while (!quit && std::getline(in, line)) {
    Json reply = Handle(line, quit);
    out << reply.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    out.flush();
  }
  return 0;
}

Json Driver::Handle(const std::string& line, bool& quit) {
  Json cmd;
  try {
    cmd = Json::parse(line);
  } catch (const Json::exception& e) {
    return Error(std::string("malformed command: ") + e.what());
  }
  if (!cmd.is_object() || !cmd.contains("cmd") || !cmd["cmd"].is_string())
    return Error("a command is a JSON object with a \"cmd\" string");
  try {
    return Command(cmd, quit);
  } catch (const std::exception& e) {
    return Error(std::string("command failed: ") + e.what());
  }
}

Json Driver::Frame() const {
  Engine& e = const_cast<GameApp&>(app_).engine();
  return {{"ok", true},
          {"scene", e.activeSceneName()},
          {"frame", e.time().frameCount()},
          {"time", e.time().time()},
          {"realtime", e.time().realtimeSinceStartup()},
          {"timeScale", e.time().timeScale()}};
}

Json Driver::Step(long frames, double dt) {
  if (!app_.started()) app_.Start();
  Engine& e = app_.engine();
  for (long i = 0; i < frames && !app_.device().quitRequested(); ++i) {
    e.Step(dt);
    if (present_) present_(i + 1 == frames || app_.device().quitRequested());
  }
  return Frame();
}

Component* Driver::FindComponent(const Json& cmd, std::string& error) {
  if (!cmd.contains("component") || !cmd["component"].is_string()) {
    error = "\"component\" (a class name) is required";
    return nullptr;
  }
  const std::string name = cmd["component"].get<std::string>();
  std::vector<Component*> found;
  if (cmd.contains("path")) {
    if (!cmd["path"].is_string()) {
      error = "\"path\" must be a string";
      return nullptr;
    }
    GameObject* g = app_.engine().FindPath(cmd["path"].get<std::string>());
    if (!g) {
      error = "no object at " + cmd["path"].get<std::string>();
      return nullptr;
    }
    for (auto& c : g->components())
      if (TypeNamed(c->Type(), name)) found.push_back(c.get());
  } else {
    for (Component* c : app_.engine().FindComponents(Component::StaticType(), true))
      if (TypeNamed(c->Type(), name)) found.push_back(c);
  }
  if (found.empty()) {
    error = "no live " + name + (cmd.contains("path") ? " on " + cmd["path"].get<std::string>() : "");
    return nullptr;
  }
  if (found.size() > 1) {
    // The exact class wins over subclasses that share a base name.
    std::vector<Component*> exact;
    for (Component* c : found)
      if (c->Type().name == name) exact.push_back(c);
    if (exact.size() == 1) return exact.front();
    error = std::to_string(found.size()) + " live " + name + " components; add a \"path\"";
    return nullptr;
  }
  return found.front();
}

Json Driver::DescribeObject(GameObject& g) const {
  Transform& t = g.transform();
  Quat q = t.rotation();
  Json children = Json::array(), components = Json::array();
  for (auto& c : g.children()) children.push_back(c->name());
  for (auto& c : g.components()) components.push_back(c->Type().name);
  Json reply = {{"ok", true},
                {"path", g.path()},
                {"name", g.name()},
                {"active", g.activeSelf()},
                {"activeInHierarchy", g.activeInHierarchy()},
                {"tag", g.tag()},
                {"layer", g.layer()},
                {"position", Vec(t.position())},
                {"rotation", Json::array({q.x, q.y, q.z, q.w})},
                {"euler", Vec(t.eulerAngles())},
                {"localScale", Vec(t.localScale)},
                {"children", children},
                {"components", components}};
  // UI objects also say where they are on the screen, so a test or a bot
  // can tap them with `pointer` as a player would.
  if (auto* router = app_.engine().Service<PointerRouter>()) {
    if (auto rect = router->ScreenRectOf(g))
      reply["screenRect"] = Json::array({rect->x, rect->y, rect->width, rect->height});
  }
  return reply;
}

Json Driver::Command(const Json& cmd, bool& quit) {
  const std::string name = cmd["cmd"].get<std::string>();
  Engine& engine = app_.engine();
  std::string error;

  if (name == "step") {
    long frames = 1;
    if (cmd.contains("frames")) {
      const Json& f = cmd["frames"];
      if (!f.is_number_integer() || f.get<long long>() < 0 || f.get<long long>() > kMaxFramesPerCommand)
        return Error("\"frames\" must be a whole number from 0 to " + std::to_string(kMaxFramesPerCommand));
      frames = f.get<long>();
    }
    double dt;
    if (!ReadDt(cmd, dt, error)) return Error(error);
    return Step(frames, dt);
  }
  if (name == "run") {
    const Json& s = cmd.value("seconds", Json());
    if (!s.is_number() || !std::isfinite(s.get<double>()) || s.get<double>() < 0)
      return Error("\"seconds\" must be a non-negative number");
    double dt;
    if (!ReadDt(cmd, dt, error)) return Error(error);
    double frames = std::ceil(s.get<double>() / dt - 1e-9);
    if (frames > kMaxFramesPerCommand) return Error("that run is too long for one command");
    return Step(static_cast<long>(frames), dt);
  }
  if (name == "state") {
    Json r = Frame();
    r["quality"] = app_.device().qualityLevel();
    r["started"] = app_.started();
    if (windowState_) r["window"] = windowState_();
    return r;
  }
  if (name == "settle") {
    double timeout = 5;
    if (cmd.contains("timeout")) {
      const Json& t = cmd["timeout"];
      if (!t.is_number() || !std::isfinite(t.get<double>()) || t.get<double>() < 0 || t.get<double>() > 600)
        return Error("\"timeout\" must be a number of seconds from 0 to 600");
      timeout = t.get<double>();
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    MainThreadQueue& q = engine.mainThread();
    while (q.jobsInFlight() > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Json r = Step(1, 1.0 / 60.0);
    r["pending"] = q.jobsInFlight();
    return r;
  }
  if (name == "load") {
    if (!cmd.contains("scene") || !cmd["scene"].is_string()) return Error("\"scene\" (a name) is required");
    engine.LoadScene(cmd["scene"].get<std::string>());
    return {{"ok", true}};
  }
  if (name == "object") {
    GameObject* g = nullptr;
    if (cmd.contains("path")) {
      if (!cmd["path"].is_string()) return Error("\"path\" must be a string");
      g = engine.FindPath(cmd["path"].get<std::string>());
      if (!g) return Error("no object at " + cmd["path"].get<std::string>());
    } else {
      Component* c = FindComponent(cmd, error);
      if (!c) return Error(error);
      if (!cmd.contains("field") || !cmd["field"].is_string()) return Error("\"field\" is required");
      const FieldInfo* f = c->Type().FindField(cmd["field"].get<std::string>());
      if (!f) return Error(c->Type().name + " has no field " + cmd["field"].get<std::string>());
      Json v = f->get(*c);
      if (cmd.contains("index")) {
        if (!cmd["index"].is_number_integer()) return Error("\"index\" must be an integer");
        long long i = cmd["index"].get<long long>();
        if (!v.is_array() || i < 0 || i >= static_cast<long long>(v.size()))
          return Error("index " + std::to_string(i) + " is outside " + f->name);
        v = v[static_cast<size_t>(i)];
      }
      if (!v.is_string()) return Error(f->name + " does not refer to a live object");
      g = engine.FindPath(v.get<std::string>());
      if (!g) return Error(f->name + " does not refer to a live object");
    }
    return DescribeObject(*g);
  }
  if (name == "get" || name == "set") {
    Component* c = FindComponent(cmd, error);
    if (!c) return Error(error);
    if (!cmd.contains("field") || !cmd["field"].is_string()) return Error("\"field\" is required");
    const FieldInfo* f = c->Type().FindField(cmd["field"].get<std::string>());
    if (!f) return Error(c->Type().name + " has no field " + cmd["field"].get<std::string>());
    if (name == "set") {
      if (!cmd.contains("value")) return Error("\"value\" is required");
      std::vector<std::string> problems;
      FieldContext ctx;
      ctx.engine = &engine;
      ctx.problems = &problems;
      f->set(*c, cmd["value"], ctx);
      if (!problems.empty()) return Error(c->Type().name + "." + f->name + ": " + problems.front());
    }
    return {{"ok", true}, {"value", f->get(*c)}};
  }
  if (name == "place") {
    if (!cmd.contains("path") || !cmd["path"].is_string()) return Error("\"path\" is required");
    GameObject* g = engine.FindPath(cmd["path"].get<std::string>());
    if (!g) return Error("no object at " + cmd["path"].get<std::string>());
    Vec3 v;
    if (cmd.contains("position")) {
      if (!ReadVec3(cmd["position"], v)) return Error("\"position\" must be [x, y, z]");
      g->transform().SetPosition(v);
    }
    if (cmd.contains("euler")) {
      if (!ReadVec3(cmd["euler"], v)) return Error("\"euler\" must be [x, y, z]");
      g->transform().SetEulerAngles(v);
    }
    return DescribeObject(*g);
  }
  if (name == "call") {
    Component* c = FindComponent(cmd, error);
    if (!c) return Error(error);
    if (!cmd.contains("method") || !cmd["method"].is_string()) return Error("\"method\" is required");
    const MethodInfo* m = c->Type().FindMethod(cmd["method"].get<std::string>());
    if (!m) return Error(c->Type().name + " has no operation " + cmd["method"].get<std::string>());
    Json args = cmd.value("args", Json::array());
    if (!args.is_array()) return Error("\"args\" must be an array");
    if (static_cast<int>(args.size()) != m->arity)
      return Error(m->name + " takes " + std::to_string(m->arity) + " argument(s)");
    FieldContext ctx;
    ctx.engine = &engine;
    Json result;
    try {
      result = m->call(*c, args, ctx);
    } catch (const CheckFailed& e) {
      return Error(c->Type().name + "." + m->name + ": " + e.what());
    } catch (...) {
      engine.ReportException(c, m->name.c_str(), std::current_exception());
      return Error(c->Type().name + "." + m->name + " failed; see the log");
    }
    Json r = {{"ok", true}};
    if (!result.is_null()) r["result"] = result;
    return r;
  }
  if (name == "click") {
    if (!cmd.contains("path") || !cmd["path"].is_string()) return Error("\"path\" is required");
    GameObject* g = engine.FindPath(cmd["path"].get<std::string>());
    if (!g) return Error("no object at " + cmd["path"].get<std::string>());
    if (!g->activeInHierarchy()) return Error(g->path() + " is not active");
    auto* b = g->GetComponent<Button>();
    if (!b) return Error(g->path() + " has no Button");
    if (!b->enabled()) return Error(g->path() + ": its Button is disabled");
    if (!b->interactable) return Error(g->path() + ": its Button is not interactable");
    b->Click();
    return {{"ok", true}};
  }
  if (name == "pointer") {
    static const std::map<std::string, PointerPhase> phases{
        {"down", PointerPhase::Down}, {"move", PointerPhase::Move}, {"up", PointerPhase::Up}};
    auto phase = phases.find(cmd.value("phase", std::string()));
    if (phase == phases.end()) return Error("\"phase\" must be down, move or up");
    if (!cmd.contains("id") || !cmd["id"].is_number_integer()) return Error("\"id\" must be an integer");
    if (!cmd.contains("x") || !cmd["x"].is_number() || !cmd.contains("y") || !cmd["y"].is_number())
      return Error("\"x\" and \"y\" must be numbers (pixels)");
    app_.input().Post({phase->second, cmd["id"].get<int>(), {cmd["x"].get<float>(), cmd["y"].get<float>()}});
    return {{"ok", true}};
  }
  if (name == "prefs") {
    Json all = Json::object();
    for (auto& e : app_.prefs().All()) std::visit([&](auto&& v) { all[e.key] = v; }, e.value);
    return {{"ok", true}, {"prefs", all}};
  }
  if (name == "prefs_set") {
    if (!cmd.contains("key") || !cmd["key"].is_string()) return Error("\"key\" is required");
    const std::string key = cmd["key"].get<std::string>();
    if (cmd.contains("int")) {
      const Json& v = cmd["int"];
      if (!v.is_number_integer() || v.get<long long>() < INT32_MIN || v.get<long long>() > INT32_MAX)
        return Error("\"int\" must be a 32-bit integer");
      app_.prefs().SetInt(key, v.get<int>());
    } else if (cmd.contains("string")) {
      if (!cmd["string"].is_string()) return Error("\"string\" must be a string");
      app_.prefs().SetString(key, cmd["string"].get<std::string>());
    } else {
      return Error("give \"int\" or \"string\"");
    }
    return {{"ok", true}};
  }
  if (name == "prefs_delete") {
    if (!cmd.contains("key") || !cmd["key"].is_string()) return Error("\"key\" is required");
    app_.prefs().DeleteKey(cmd["key"].get<std::string>());
    return {{"ok", true}};
  }
  if (name == "log" || name == "events") {
    size_t since = 0;
    if (cmd.contains("since")) {
      if (!cmd["since"].is_number_integer() || cmd["since"].get<long long>() < 0)
        return Error("\"since\" must be a non-negative integer");
      since = cmd["since"].get<size_t>();
    }
    if (name == "log") {
      IndexedLogSink& lines = app_.logLines();
      return {{"ok", true}, {"lines", lines.Since(since)}, {"next", lines.next()}};
    }
    const auto& all = app_.events().entries();
    Json list = Json::array();
    for (size_t i = since; i < all.size(); ++i) list.push_back(all[i]);
    return {{"ok", true}, {"events", list}, {"next", all.size()}};
  }
  if (name == "net") {
    if (!cmd.contains("reachable") || !cmd["reachable"].is_boolean())
      return Error("\"reachable\" must be true or false");
    app_.device().SetReachable(cmd["reachable"].get<bool>());
    return {{"ok", true}};
  }
  if (name == "sdk") return sdk::sim::HandleCommand(engine, cmd);
  if (name == "screenshot") {
    if (!screenshot_) return Error("not available");
    const Json& n = cmd.value("name", Json("screenshot"));
    if (!n.is_string()) return Error("\"name\" must be a string");
    return screenshot_(n.get<std::string>());
  }
  if (name == "quit") {
    quit = true;
    return {{"ok", true}};
  }
  return Error("unknown command \"" + name + "\"");
}

}  // namespace morva
