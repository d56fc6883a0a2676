/*
 * Lets another program play the game through text: a line of input holds one JSON command, and the
 * reply is one line of JSON. Run reads the lines; Handle parses them, checks them against the
 * table in Commands and calls the handler the table names. Handlers turn down bad input by
 * throwing a Refusal, which Handle makes into an error reply, so the session goes on. Frames are
 * stepped in Advance, which step, run and settle share; other commands act between frames. What
 * needs the window goes through callbacks, and screenshot, panels and window_input answer "not
 * available" while theirs is unset.
 */
#include "app/driver.h"

#include "app/session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <stdexcept>
#include <thread>
#include <variant>

#include "app/inspector.h"
#include "imports/imports.h"
#include "platform/core/background.h"
#ifndef __EMSCRIPTEN__
#include "platform/net/curl_http.h"
#endif
#include "platform/net/http.h"
#include "platform/reflect/builder.h"
#include "platform/sdk/sim/simulators.h"
#include "platform/ui/button.h"
#include "platform/ui/pointer_router.h"

namespace morva {

namespace {

// The most frames one command may step (`step` frames, `run` seconds / dt),
// so that every command answers within seconds.
constexpr long kMaxFramesPerCommand = 100'000;
// Upper end of the range OnTime accepts. The refusal text prints it cast to int, so a fractional
// limit would be shown cut short.
constexpr double kMaxTimeScale = 100;
// How the scene command names the scene that is never unloaded.
constexpr const char* kKeepAliveSceneName = "kept alive";

// A command the driver will not run; its text is the error reply's. Thrown
// by the handlers and their helpers, answered by `Handle`.
class Refusal : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Being noreturn lets callers use the value they have just checked without an else branch, and
// lets ComponentOf end in a refusal instead of a return.
[[noreturn]] void Refuse(const std::string& text) { throw Refusal(text); }

// The shape of a failed reply: "ok" is false and "error" holds the text. Handlers reach it by
// throwing; Handle also returns it directly for commands that get no handler.
Json Error(std::string text) { return {{"ok", false}, {"error", std::move(text)}}; }
Json Ok() { return {{"ok", true}}; }

// The form ReadVec3 takes back, so a position from an object reply can be sent to place unchanged.
Json Vec(Vec3 v) { return Json::array({v.x, v.y, v.z}); }

// Reads member `name` as a vector, refusing anything but an array of exactly three numbers. The
// name serves only the error text.
Vec3 ReadVec3(const Json& j, const char* name) {
  bool ok = j.is_array() && j.size() == 3;
  for (size_t i = 0; ok && i < 3; ++i) ok = j[i].is_number();
  if (!ok) Refuse(std::string("\"") + name + "\" must be [x, y, z]");
  // A JSON number is held as a double, and converting one beyond float's range is undefined
  // behaviour, so each element is tested before the conversion below. For example 1e39 is a valid
  // JSON number but too large for a float.
  for (size_t i = 0; i < 3; ++i)
    if (!FitsFloat(j[i]))
      Refuse(std::string("\"") + name + "\": " + j[i].dump() + " is beyond the float range");
  return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
}

// Both ends are included. A value that is not a number gives false, so callers can pass the null
// they get for a missing member and cover "missing" and "wrong type" with one refusal.
bool NumberIn(const Json& v, double low, double high) {
  return v.is_number() && std::isfinite(v.get<double>()) && v.get<double>() >= low && v.get<double>() <= high;
}

// The string member `name`; refused when it is missing or not a string.
std::string RequiredString(const Json& cmd, const char* name, const char* what = nullptr) {
  // `what` only adds a hint to the message: with "a class name" it reads "component" (a class
  // name) is required.
  auto it = cmd.find(name);
  if (it == cmd.end() || !it->is_string())
    Refuse(std::string("\"") + name + "\"" + (what ? std::string(" (") + what + ")" : "") + " is required");
  return it->get<std::string>();
}

// A positive, finite frame length no longer than a few seconds.
double FrameLength(const Json& cmd) {
  // Shared by step and run. Without "dt" a frame lasts 1/60 s.
  auto it = cmd.find("dt");
  if (it == cmd.end()) return 1.0 / 60.0;
  // NumberIn includes its lower end, so zero is excluded separately; OnRun divides by this value.
  if (!NumberIn(*it, 0, 10) || it->get<double>() == 0)
    Refuse("\"dt\" must be a number of seconds in (0, 10]");
  return it->get<double>();
}

// The start index for log and events. Leaving it out means from the beginning; fractions and
// negative numbers are refused, while an index past the end is accepted here.
size_t Since(const Json& cmd) {
  auto it = cmd.find("since");
  if (it == cmd.end()) return 0;
  if (!it->is_number_integer() || it->get<long long>() < 0)
    Refuse("\"since\" must be a non-negative integer");
  return it->get<size_t>();
}

// True when the type or one of its bases has this name, so a command may name a base class and
// reach components of its subclasses. The walk ends at the type whose base is null.
bool TypeNamed(const TypeInfo& type, const std::string& name) {
  for (const TypeInfo* t = &type; t; t = t->base)
    if (t->name == name) return true;
  return false;
}

// Returns the field's description, not its value: callers pass the component to its get or set.
// The reference points into the type's own table, so it outlives the local name.
const FieldInfo& FieldOf(const Component& c, const Json& cmd) {
  const std::string name = RequiredString(cmd, "field");
  const FieldInfo* f = c.Type().FindField(name);
  if (!f) Refuse(c.Type().name + " has no field " + name);
  return *f;
}

// `get` and `set` of an object's own active flag name no component.
bool NamesActiveFlag(const Json& cmd) {
  return !cmd.contains("component") && cmd.value("field", Json()) == "active";
}

}  // namespace

// Only keeps a reference, so the GameApp must outlive the driver. The game is not started here;
// Advance does that on first use.
Driver::Driver(GameApp& app) : app_(app) {}
// Defined here, where app/inspector.h makes Inspector a complete type, as destroying the owned
// inspector_ requires.
Driver::~Driver() = default;

// ---------------------------------------------------------------- the table

const std::vector<Driver::Command>& Driver::Commands() {
  // Descriptions used by several commands are shared, so their wording stays the same in the help
  // text of each. As statics they are built once, on the first call.
  static const Member kDt{"dt", "seconds of real time a frame lasts, over 0 up to 10 (default 1/60)"};
  static const Member kPath{"path", "the object's path from its scene's root, e.g. /Canvas/Play"};
  static const Member kComponent{"component", "class name of a live component, e.g. GameManager"};
  static const Member kOn{"path", "the object that holds it (needed when several are live)"};
  static const Member kWhich{"index",
                             "with path: which of that class on the object, from 0, as object lists them"};
  static const Member kSince{"since", "index of the first entry, 0 or more (default 0)"};
  // This table is both the help text and the rule book. Handle refuses a member that is not listed
  // for its command, so a handler that starts to read a new member needs an entry here too, or
  // callers can never send it. The checks on type and range are in the handlers; the ranges quoted
  // in these texts must be kept in step with them by hand.
  static const std::vector<Command> kCommands{
      {"step",
       {{"frames", "whole number of frames, 0 to 100000 (default 1)"}, kDt},
       &Driver::OnStep,
       "advance frames; the reply is what state says"},
      {"run",
       {{"seconds", "seconds of real time, 0 or more; at most 100000 frames of dt"}, kDt},
       &Driver::OnRun,
       "advance frames until that time has passed"},
      {"state",
       {},
       &Driver::OnState,
       "scene, frame, time, realtime, timeScale, quality, started, digest (window)"},
      {"settle",
       {{"timeout", "seconds to wait at most, 0 to 600 (default 5)"}},
       &Driver::OnSettle,
       "wait for background work, then step one frame"},
      {"load", {{"scene", "the scene's name"}}, &Driver::OnLoad, "ask for a scene load, as the game does"},
      {"scene", {}, &Driver::OnScene, "the loaded scenes and their roots' paths, the kept-alive one last"},
      {"object",
       {kPath,
        {"component", "with field: the component whose field names the object"},
        {"componentIndex", "which of that class on the object, from 0, as object lists them"},
        {"field", "a reference field of that component"},
        {"index", "which element of a list field"}},
       &Driver::OnObject,
       "an object's state, pose, children, components, triggers and screenRect"},
      {"get",
       {kComponent,
        kOn,
        kWhich,
        {"field", "the field's name; \"active\" without component: the object's flag"}},
       &Driver::OnGet,
       "the value of a component's field or an object's active flag"},
      {"set",
       {kComponent,
        kOn,
        kWhich,
        {"field", "the field's name; \"active\" without component: the object's flag"},
        {"value", "the new value, in the form get answers"}},
       &Driver::OnSet,
       "change a field, or show or hide an object; the reply holds the value"},
      {"call",
       {kComponent,
        kOn,
        kWhich,
        {"method", "the operation's name"},
        {"args", "array of its arguments (default [])"}},
       &Driver::OnCall,
       "run a component's operation; the reply holds its result"},
      {"place",
       {kPath, {"position", "[x, y, z] in world space"}, {"euler", "[x, y, z] in degrees, world space"}},
       &Driver::OnPlace,
       "move or turn an object; the reply is what object says"},
      {"click", {kPath}, &Driver::OnClick, "what a tap on that object's Button does"},
      {"pointer",
       {{"phase", "down, move or up"},
        {"id", "the pointer's number (an integer)"},
        {"x", "screen pixels from the left"},
        {"y", "screen pixels from the bottom"}},
       &Driver::OnPointer,
       "a pointer event, as a mouse or a finger makes it"},
      {"time",
       {{"scale", "0 (frozen) to 100; 1 is normal"}},
       &Driver::OnTime,
       "set the game's time scale, as a dialog does; the reply is state's"},
      {"prefs", {}, &Driver::OnPrefs, "every stored preference, and the keys not saved to disk yet"},
      {"prefs_set",
       {{"key", "the preference's key"},
        {"int", "a 32-bit whole number to store"},
        {"string", "a string to store (give int or string)"}},
       &Driver::OnPrefsSet,
       "store a preference"},
      {"prefs_delete", {{"key", "the preference's key"}}, &Driver::OnPrefsDelete, "delete a preference"},
      {"log", {kSince}, &Driver::OnLog, "log lines from an index, and the index after the last"},
      {"events", {kSince}, &Driver::OnEvents, "SDK journal entries from an index, and the next index"},
      {"net", {{"reachable", "true or false"}}, &Driver::OnNet, "report the network reachable or not"},
      {"sdk",
       {{"sdk", "admob, second, review, social or any"},
        {"action", "close, earn, click, failNextLoad, finish, ready, answer, disable, hideGame or state"},
        {"placement", "second: the placement (finish, ready)"},
        {"result", "second finish: failed, skipped or finished"},
        {"ready", "second ready: true or false"},
        {"disabled", "review disable: true or false"},
        {"answer", "review answer: rate, later or never"},
        {"shown", "social hideGame: false while the SDK covers the game, true when it hands it back"}},
       &Driver::OnSdk,
       "steer the simulated SDKs"},
      {"screenshot",
       {{"name", "NAME.png in the screenshot folder (letters, digits, - _ .)"},
        {"file", "a PNG file's path; its folder must exist (give name or file)"}},
       &Driver::OnScreenshot,
       "write what the window shows; \"not available\" without a window"},
      {"inspect",
       {},
       &Driver::OnInspect,
       "the money layer's state, what F9 shows: remote, ads, moreGames, rating, social, analytics"},
      {"panels",
       {{"inspector", "true or false: the inspector panel (F9)"},
        {"frameGraph", "true or false: the frame graph (F3)"}},
       &Driver::OnPanels,
       "show or hide the window's panels; \"not available\" without a window"},
      {"window_input",
       {{"on", "true: the window's keys, mouse and controller reach the game as in play; false (the start)"}},
       &Driver::OnWindowInput,
       "let the window's own input in; \"not available\" without a window"},
      {"quit", {}, &Driver::OnQuit, "end the game (exit code 0)"},
  };
  // A reference to a function static, so iterators into it, such as the one Handle keeps during a
  // call, stay valid.
  return kCommands;
}

std::string Driver::CommandList() {
  // Help texts start at this column when the name leaves room. "  component" is 11 characters and
  // gets 3 spaces; "  componentIndex" is 16, already past the column, and gets a single space.
  constexpr size_t kColumn = 14;
  std::string out;
  auto line = [&](std::string_view indent, std::string_view name, std::string_view help) {
    std::string text(indent);
    text += name;
    text.append(text.size() < kColumn ? kColumn - text.size() : 1, ' ');
    text += help;
    // The newline goes before each line but the first, so the result has none at its end.
    if (!out.empty()) out += '\n';
    out += text;
  };
  for (const Command& c : Commands()) {
    line("", c.name, c.help);
    for (const Member& m : c.members) line("  ", m.name, m.help);
  }
  return out;
}

// ---------------------------------------------------------------- answering

int Driver::Run(std::istream& in, std::ostream& out) {
  std::string line;
  bool quit = false;
  // Ends on a quit command or at the end of the input. `quit` is tested after the reply is
  // written, so the quit command is answered as well.
  while (!quit && std::getline(in, line)) {
    Json reply = Handle(line, quit);
    // An indent of -1 keeps the reply on one line, which is what separates replies for the reader.
    // Text from the game or the command may hold invalid UTF-8; the replace handler writes a
    // substitution character there, where the default would throw outside Handle's catch blocks.
    out << reply.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    // The other side usually waits for the answer before it sends the next command, so a reply
    // left in the buffer could stall both.
    out.flush();
  }
  return 0;
}

Json Driver::Handle(const std::string& line, bool& quit) {
  // Refused before parsing: nothing may walk (print, compare) a deeper value.
  if (JsonTextDeeperThan(line))
    return Error("a command nested deeper than " + std::to_string(kMaxJsonDepth) + " levels is refused");
  Json cmd;
  try {
    cmd = Json::parse(line);
  } catch (const Json::exception& e) {
    return Error(std::string("malformed command: ") + e.what());
  }
  // The order matters: "cmd" is looked up only once the value is known to be an object that has
  // it.
  if (!cmd.is_object() || !cmd.contains("cmd") || !cmd["cmd"].is_string())
    return Error("a command is a JSON object with a \"cmd\" string");
  const std::string name = cmd["cmd"].get<std::string>();
  const auto& commands = Commands();
  auto command =
      std::find_if(commands.begin(), commands.end(), [&](const Command& c) { return c.name == name; });
  if (command == commands.end()) return Error("unknown command \"" + name + "\"");
  // Unknown members are errors, not ignored, so a slip such as "frame" for "frames" is reported
  // and does not quietly step the default single frame.
  for (const auto& item : cmd.items()) {
    const std::string& key = item.key();  // a named reference: clang 14 lambdas cannot capture a binding
    const auto& members = command->members;
    if (key != "cmd" &&
        std::none_of(members.begin(), members.end(), [&](const Member& m) { return m.name == key; }))
      return Error("unknown member \"" + key + "\" of " + name);
  }
  // Refusal derives from std::exception through runtime_error, so its catch has to come first;
  // otherwise refusals would also carry the "command failed: " prefix meant for unexpected errors.
  try {
    Json reply = (this->*command->handler)(cmd);
    // Passes on what OnQuit set. Paths that return an error leave the caller's flag as it was.
    quit = quit_;
    return reply;
  } catch (const Refusal& e) {
    return Error(e.what());
  } catch (const std::exception& e) {
    return Error(std::string("command failed: ") + e.what());
  }
}

// ---------------------------------------------------------------- helpers

Json Driver::Frame() {
  // The common part of the replies of step, run, state, settle and time. OnState and OnSettle add
  // their own members to it.
  Engine& e = app_.engine();
  return {{"ok", true},
          {"scene", e.activeSceneName()},
          {"frame", e.time().frameCount()},
          {"time", e.time().time()},
          {"realtime", e.time().realtimeSinceStartup()},
          {"timeScale", e.time().timeScale()}};
}

Json Driver::Advance(long frames, double dt) {
  // The first command that advances starts the game, even with 0 frames: a step of 0 starts it,
  // steps nothing and reports the state.
  if (!app_.started()) app_.Start();
  Engine& e = app_.engine();
  // A quit request from the game ends the loop early, so fewer frames than asked may run; "frame"
  // in the reply tells how far it got.
  for (long i = 0; i < frames && !app_.device().quitRequested(); ++i) {
    e.Step(dt);
    // The argument marks the command's last frame. The quit test is repeated here because Step
    // itself may have raised the request, making this frame the last: if the game quits in frame 3
    // of 10, frame 3 is presented with true. With 0 frames nothing is presented.
    if (present_) present_(i + 1 == frames || app_.device().quitRequested());
  }
  return Frame();
}

GameObject& Driver::ObjectAt(const Json& cmd) {
  // Does not return without an object: a missing member, a wrong type and a path that finds
  // nothing are each refused with their own message.
  auto it = cmd.find("path");
  if (it == cmd.end()) Refuse("\"path\" is required");
  if (!it->is_string()) Refuse("\"path\" must be a string");
  GameObject* g = app_.engine().FindPath(it->get<std::string>());
  if (!g) Refuse("no object at " + it->get<std::string>());
  return *g;
}

// Finds the one component a command means, or refuses. Candidates are those on the object at
// "path", or all the engine finds when no path is given, whose class or base class has the name.
// An index then decides; without one, a single candidate is taken, and among several the only one
// of exactly that class. `indexMember` is the member holding the index, since OnObject needs
// "index" for something else.
Component& Driver::ComponentOf(const Json& cmd, const char* indexMember) {
  const std::string name = RequiredString(cmd, "component", "a class name");
  std::vector<Component*> found;
  const bool onObject = cmd.contains("path");
  const auto index = cmd.find(indexMember);
  // Without a path the candidates come from the whole game, where a position in the list would
  // mean nothing stable to the caller.
  if (index != cmd.end() && !onObject)
    Refuse(std::string("\"") + indexMember + "\" needs a \"path\": it counts the components of one object");
  if (onObject) {
    for (auto& c : ObjectAt(cmd).components())
      if (TypeNamed(c->Type(), name)) found.push_back(c.get());
  } else {
    for (Component* c : app_.engine().FindComponents(Component::StaticType(), true))
      if (TypeNamed(c->Type(), name)) found.push_back(c);
  }
  const std::string on = onObject ? " on " + cmd["path"].get<std::string>() : "";
  if (found.empty()) Refuse("no live " + name + on);
  const std::string count = std::to_string(found.size()) + " live " + name + " components" + on;
  // The index counts matching components, not all components of the object: with classes A, B, A
  // on it, "component" A and index 1 give the third. Subclasses of the named class count too.
  if (index != cmd.end()) {
    if (!index->is_number_integer()) Refuse(std::string("\"") + indexMember + "\" must be a whole number");
    const long long i = index->get<long long>();
    if (i < 0 || i >= static_cast<long long>(found.size()))
      Refuse(std::string("\"") + indexMember + "\" " + std::to_string(i) + " is outside the " + count);
    return *found[static_cast<size_t>(i)];
  }
  // One candidate needs no index, even if it is of a subclass.
  if (found.size() == 1) return *found.front();
  // The exact class wins over subclasses that share a base name.
  std::vector<Component*> exact;
  for (Component* c : found)
    if (c->Type().name == name) exact.push_back(c);
  if (exact.size() == 1) return *exact.front();
  // Still ambiguous. The message names the member that would settle it: a path first, then an
  // index with its valid range. The article follows the first letter, "an" for index and "a" for
  // componentIndex.
  if (!onObject) Refuse(count + "; add a \"path\"");
  Refuse(count + "; add " + (indexMember[0] == 'i' ? "an" : "a") + " \"" + indexMember + "\" (0 to " +
         std::to_string(found.size() - 1) + ")");
}

Json Driver::DescribeObject(GameObject& g) {
  // The reply of object and of place. Pose values are in world space except localScale, and
  // "rotation" is the quaternion in the order x, y, z, w.
  Transform& t = g.transform();
  Quat q = t.rotation();
  Json children = Json::array(), components = Json::array(), triggers = Json::array();
  for (auto& c : g.children()) children.push_back(c->name());
  // Beside each component's class, its trigger flag: a collider's isTrigger
  // (any component with that field), null for the others.
  for (auto& c : g.components()) {
    // Both arrays get one entry per component, so triggers[i] belongs to components[i]. Its
    // position here equals a command's index only while no other class is counted before it.
    components.push_back(c->Type().name);
    const FieldInfo* trigger = c->Type().FindField("isTrigger");
    triggers.push_back(trigger ? trigger->get(*c) : Json());
  }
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
                {"components", components},
                {"triggers", triggers}};
  // UI objects also say where they are on the screen, so a test or a bot
  // can tap them with `pointer` as a player would.
  if (auto* router = app_.engine().Service<PointerRouter>()) {
    // The member is left out when the router has no rectangle for the object, so callers must test
    // for it.
    if (auto rect = router->ScreenRectOf(g))
      reply["screenRect"] = Json::array({rect->x, rect->y, rect->width, rect->height});
  }
  return reply;
}

// ---------------------------------------------------------------- commands

Json Driver::OnStep(const Json& cmd) {
  long frames = 1;
  if (auto it = cmd.find("frames"); it != cmd.end()) {
    // A number written 2.0 is a floating-point value in JSON and is refused. The range is checked
    // in long long before the value is narrowed to long.
    if (!it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > kMaxFramesPerCommand)
      Refuse("\"frames\" must be a whole number from 0 to " + std::to_string(kMaxFramesPerCommand) +
             " (one command steps at most " + std::to_string(kMaxFramesPerCommand) + " frames)");
    frames = it->get<long>();
  }
  return Advance(frames, FrameLength(cmd));
}

Json Driver::OnRun(const Json& cmd) {
  const Json& s = cmd.value("seconds", Json());
  // NumberIn also demands a finite value, so the infinite upper end only means "no limit here";
  // the frame count below sets the real one.
  if (!NumberIn(s, 0, INFINITY)) Refuse("\"seconds\" must be a non-negative number");
  const double dt = FrameLength(cmd);
  // Rounds up, so at least the asked time passes: 1 s at a dt of 0.3 is 3.33, hence 4 frames or
  // 1.2 s. The small subtraction keeps a division that lands a hair above a whole number, such as
  // 6.000000000000001, from costing a seventh frame. 0 seconds gives 0 frames.
  const double frames = std::ceil(s.get<double>() / dt - 1e-9);
  // Compared as a double, before the cast: turning a huge quotient into a long would be undefined.
  if (frames > kMaxFramesPerCommand)
    Refuse("that run is more than " + std::to_string(kMaxFramesPerCommand) +
           " frames of dt; one command steps at most " + std::to_string(kMaxFramesPerCommand) + " frames");
  return Advance(static_cast<long>(frames), dt);
}

Json Driver::OnState(const Json&) {
  // Steps nothing and does not start the game, so it can be asked before the first step; "started"
  // is false then. "window" appears only when a window has set its callback.
  Json r = Frame();
  r["quality"] = app_.device().qualityLevel();
  r["started"] = app_.started();
  r["digest"] = SessionDigest(app_);
  if (windowState_) r["window"] = windowState_();
  return r;
}

Json Driver::OnSettle(const Json& cmd) {
  double timeout = 5;
  if (auto it = cmd.find("timeout"); it != cmd.end()) {
    if (!NumberIn(*it, 0, 600)) Refuse("\"timeout\" must be a number of seconds from 0 to 600");
    timeout = it->get<double>();
  }
  // A steady clock, so a change of the system time cannot stretch or cut the wait. With a timeout
  // of 0 the wait is skipped but the frame below still runs.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
  // The HTTP client's thread otherwise starts with the next frame; the
  // transfers waited for here need it now.
#ifndef __EMSCRIPTEN__
  if (CurlHttp* http = app_.engine().Service<CurlHttp>()) http->StartNetwork();
#endif
  MainThreadQueue& q = app_.engine().mainThread();
  // Without threads the background jobs run here, a slice at a time.
  while (q.jobsInFlight() > 0 && std::chrono::steady_clock::now() < deadline)
    if (RunBackgroundSlice(app_.engine()) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Always steps one frame, also after a timeout. The counts are read after it because that frame
  // may itself start new work; "settled" therefore describes the moment of the reply.
  Json r = Advance(1, 1.0 / 60.0);
  r["pending"] = q.jobsInFlight();
  // Transfers still open after that frame (a server that never answers keeps one).
  const int inFlight = ImportsOf(app_.engine()).http().inFlight();
  // Running out of time is not an error: "ok" stays true, and callers must look at "settled".
  r["settled"] = inFlight == 0 && q.jobsInFlight() == 0;
  r["inFlight"] = inFlight;
  return r;
}

Json Driver::OnLoad(const Json& cmd) {
  const std::string scene = RequiredString(cmd, "scene", "a name");
  if (scene.find('\0') != std::string::npos) Refuse("a scene name cannot hold a NUL character");
  // No frame is stepped here, and ok means only that the request was made. Use scene or state
  // after stepping to see the result.
  app_.engine().LoadScene(scene);
  return Ok();
}

Json Driver::OnScene(const Json&) {
  Engine& e = app_.engine();
  Json scenes = Json::array();
  auto add = [&](const std::string& name, int id) {
    Json roots = Json::array();
    for (GameObject* g : e.SceneRoots(id)) roots.push_back(g->path());
    scenes.push_back({{"name", name}, {"roots", roots}});
  };
  // Before the game has started there is no active scene to list, so the reply holds just the
  // kept-alive entry.
  if (app_.started()) add(e.activeSceneName(), e.activeSceneId());
  add(kKeepAliveSceneName, Engine::kKeepAliveScene);
  return {{"ok", true}, {"scenes", scenes}};
}

Json Driver::OnObject(const Json& cmd) {
  // Any of these four members selects the second form, in which the object is found through a
  // component's field; a plain "path" describes the object itself.
  if (!cmd.contains("component") && !cmd.contains("field") && !cmd.contains("index") &&
      !cmd.contains("componentIndex"))
    return DescribeObject(ObjectAt(cmd));
  // The object a reference field names (of the component at "path", if given).
  Component& c = ComponentOf(cmd, "componentIndex");
  const FieldInfo& f = FieldOf(c, cmd);
  // A reference field reads as the path of its object, a list as an array of such paths. "index"
  // picks the list element here, which is why the component's own number is called
  // "componentIndex".
  Json v = f.get(c);
  if (auto it = cmd.find("index"); it != cmd.end()) {
    if (!it->is_number_integer()) Refuse("\"index\" must be an integer");
    long long i = it->get<long long>();
    // An index on a field that is no list is refused too, as is any index into an empty list.
    if (!v.is_array() || i < 0 || i >= static_cast<long long>(v.size()))
      Refuse("index " + std::to_string(i) + " is outside " + f.name);
    v = v[static_cast<size_t>(i)];
  }
  // A null reference, a list given without an index and a path that no longer leads anywhere all
  // end in the same refusal.
  GameObject* g = v.is_string() ? app_.engine().FindPath(v.get<std::string>()) : nullptr;
  if (!g) Refuse(f.name + " does not refer to a live object");
  return DescribeObject(*g);
}

Json Driver::OnGet(const Json& cmd) {
  // The object's own flag, not whether it shows: under an inactive parent this can be true while
  // "activeInHierarchy" from object is false.
  if (NamesActiveFlag(cmd)) return {{"ok", true}, {"value", ObjectAt(cmd).activeSelf()}};
  Component& c = ComponentOf(cmd);
  return {{"ok", true}, {"value", FieldOf(c, cmd).get(c)}};
}

Json Driver::OnSet(const Json& cmd) {
  auto value = cmd.find("value");
  // Tested first, because a command for the active flag has no "component" and ComponentOf would
  // refuse it.
  if (NamesActiveFlag(cmd)) {
    GameObject& g = ObjectAt(cmd);
    if (value == cmd.end()) Refuse("\"value\" is required");
    if (!value->is_boolean()) Refuse("active: expected true or false, got " + value->dump());
    g.SetActive(value->get<bool>());
    return {{"ok", true}, {"value", g.activeSelf()}};
  }
  Component& c = ComponentOf(cmd);
  const FieldInfo& f = FieldOf(c, cmd);
  if (value == cmd.end()) Refuse("\"value\" is required");
  // The setter reports a value it cannot take by adding to this list, so the list must be checked
  // after the call; only the first problem goes into the reply.
  std::vector<std::string> problems;
  FieldContext ctx;
  ctx.engine = &app_.engine();
  ctx.problems = &problems;
  f.set(c, *value, ctx);
  if (!problems.empty()) Refuse(c.Type().name + "." + f.name + ": " + problems.front());
  // Reads the field again instead of echoing the input, so the caller sees what the component now
  // holds.
  return {{"ok", true}, {"value", f.get(c)}};
}

Json Driver::OnCall(const Json& cmd) {
  Component& c = ComponentOf(cmd);
  const std::string name = RequiredString(cmd, "method");
  const MethodInfo* m = c.Type().FindMethod(name);
  if (!m) Refuse(c.Type().name + " has no operation " + name);
  Json args = cmd.value("args", Json::array());
  if (!args.is_array()) Refuse("\"args\" must be an array");
  // The count must match exactly; there are no default arguments.
  if (static_cast<int>(args.size()) != m->arity)
    Refuse(m->name + " takes " + std::to_string(m->arity) + " argument(s)");
  FieldContext ctx;
  ctx.engine = &app_.engine();
  Json result;
  // A CheckFailed becomes a refusal with its text. Anything else is reported through the engine
  // first, so its details reach the log and the reply can stay short. The Refuse in the first
  // handler is not caught by the second, as handlers of one try block do not guard each other.
  try {
    result = m->call(c, args, ctx);
  } catch (const CheckFailed& e) {
    Refuse(c.Type().name + "." + m->name + ": " + e.what());
  } catch (...) {
    app_.engine().ReportException(&c, m->name.c_str(), std::current_exception());
    Refuse(c.Type().name + "." + m->name + " failed; see the log");
  }
  Json r = Ok();
  // An operation without a result answers with ok alone, so a missing "result" is not an error.
  if (!result.is_null()) r["result"] = result;
  return r;
}

Json Driver::OnPlace(const Json& cmd) {
  GameObject& g = ObjectAt(cmd);
  // Each member is optional. With neither, nothing moves and the command answers just as object
  // does.
  if (cmd.contains("position")) g.transform().SetPosition(ReadVec3(cmd["position"], "position"));
  if (cmd.contains("euler")) g.transform().SetEulerAngles(ReadVec3(cmd["euler"], "euler"));
  return DescribeObject(g);
}

Json Driver::OnClick(const Json& cmd) {
  GameObject& g = ObjectAt(cmd);
  // Calls the button directly, without pointer events or a hit test, so these checks stand in for
  // the conditions a tap would meet. To test what lies on top at a spot, use pointer.
  if (!g.activeInHierarchy()) Refuse(g.path() + " is not active");
  auto* b = g.GetComponent<Button>();
  if (!b) Refuse(g.path() + " has no Button");
  if (!b->enabled()) Refuse(g.path() + ": its Button is disabled");
  if (!b->interactable) Refuse(g.path() + ": its Button is not interactable");
  b->Click();
  return Ok();
}

Json Driver::OnPointer(const Json& cmd) {
  static const std::map<std::string, PointerPhase> phases{
      {"down", PointerPhase::Down}, {"move", PointerPhase::Move}, {"up", PointerPhase::Up}};
  const Json& p = cmd.value("phase", Json());
  auto phase = p.is_string() ? phases.find(p.get<std::string>()) : phases.end();
  if (phase == phases.end()) Refuse("\"phase\" must be down, move or up");
  // `cmd` is const here, and operator[] on a const JSON object must not be given a missing key, so
  // each lookup follows a contains test.
  if (!cmd.contains("id") || !cmd["id"].is_number_integer()) Refuse("\"id\" must be an integer");
  if (!cmd.contains("x") || !cmd["x"].is_number() || !cmd.contains("y") || !cmd["y"].is_number())
    Refuse("\"x\" and \"y\" must be numbers (pixels)");
  if (!FitsFloat(cmd["x"]) || !FitsFloat(cmd["y"])) Refuse("\"x\" and \"y\" must be within the float range");
  // Only posts the event; no frame is stepped. A tap takes a down and an up with the same id, with
  // steps between them if the game is to run frames while the pointer is held.
  app_.input().Post({phase->second, cmd["id"].get<int>(), {cmd["x"].get<float>(), cmd["y"].get<float>()}});
  return Ok();
}

Json Driver::OnTime(const Json& cmd) {
  // A missing member becomes null, which NumberIn rejects. The const reference keeps the temporary
  // alive to the end of the function.
  const Json& scale = cmd.value("scale", Json());
  if (!NumberIn(scale, 0, kMaxTimeScale))
    Refuse("\"scale\" must be a number from 0 to " + std::to_string(static_cast<int>(kMaxTimeScale)));
  app_.engine().time().SetTimeScale(scale.get<float>());
  return Frame();
}

Json Driver::OnPrefs(const Json&) {
  Json all = Json::object();
  // A value is a variant; the visitor stores whichever type it holds, so numbers stay numbers and
  // strings stay strings in the reply.
  for (auto& e : app_.prefs().All()) std::visit([&](auto&& v) { all[e.key] = v; }, e.value);
  // Keys whose value in memory has not reached the file yet (a write that
  // waits for a lock another program holds, or a store kept in memory only).
  return {{"ok", true}, {"prefs", all}, {"unsaved", app_.prefs().UnsavedKeys()}};
}

Json Driver::OnPrefsSet(const Json& cmd) {
  const std::string key = RequiredString(cmd, "key");
  // "int" is looked at first; "string" counts only when "int" is absent.
  if (auto it = cmd.find("int"); it != cmd.end()) {
    // JSON integers from 2^63 up arrive unsigned; read signed they would wrap.
    const bool whole = it->is_number_unsigned() ? it->get<uint64_t>() <= INT32_MAX : it->is_number_integer();
    if (!whole || it->get<long long>() < INT32_MIN || it->get<long long>() > INT32_MAX)
      Refuse("\"int\" must be a 32-bit integer");
    app_.prefs().SetInt(key, it->get<int>());
  } else if (auto s = cmd.find("string"); s != cmd.end()) {
    if (!s->is_string()) Refuse("\"string\" must be a string");
    app_.prefs().SetString(key, s->get<std::string>());
  } else {
    Refuse("give \"int\" or \"string\"");
  }
  return Ok();
}

Json Driver::OnPrefsDelete(const Json& cmd) {
  app_.prefs().DeleteKey(RequiredString(cmd, "key"));
  return Ok();
}

Json Driver::OnLog(const Json& cmd) {
  const size_t since = Since(cmd);
  IndexedLogSink& lines = app_.logLines();
  // For polling: pass "next" as the following "since" to get only newer lines.
  return {{"ok", true}, {"lines", lines.Since(since)}, {"next", lines.next()}};
}

Json Driver::OnEvents(const Json& cmd) {
  const size_t since = Since(cmd);
  const auto& all = app_.events().entries();
  Json list = Json::array();
  // With 3 entries and a since of 1 this gives entries 1 and 2, and "next" is 3. A since at or
  // past the end gives an empty list.
  for (size_t i = since; i < all.size(); ++i) list.push_back(all[i]);
  return {{"ok", true}, {"events", list}, {"next", all.size()}};
}

Json Driver::OnNet(const Json& cmd) {
  const Json& reachable = cmd.value("reachable", Json());
  if (!reachable.is_boolean()) Refuse("\"reachable\" must be true or false");
  // Changes what the device reports to the game; the driver itself needs no network for its
  // commands.
  app_.device().SetReachable(reachable.get<bool>());
  return Ok();
}

// The members are checked by the simulators, apart from Handle's test that their names are in the
// table; their reply is passed on unchanged.
Json Driver::OnSdk(const Json& cmd) { return sdk::sim::HandleCommand(app_.engine(), cmd); }

Json Driver::OnScreenshot(const Json& cmd) {
  if (!screenshot_) Refuse("not available");
  auto name = cmd.find("name"), file = cmd.find("file");
  // True when both are given or both are missing; exactly one must be there.
  if ((name == cmd.end()) == (file == cmd.end()))
    Refuse("give \"name\" (in the screenshot folder) or \"file\" (a path), one of the two");
  if (name != cmd.end()) {
    if (!name->is_string()) Refuse("\"name\" must be a string");
    // The callback takes a name and a path, and the one left empty tells it which form was asked
    // for.
    return screenshot_(name->get<std::string>(), {});
  }
  if (!file->is_string() || file->get<std::string>().empty()) Refuse("\"file\" must be a path");
  const std::filesystem::path target = file->get<std::string>();
  std::error_code ec;
  // A bare file name such as shot.png has no parent path, so the current folder is checked. The
  // error_code overloads make a path that cannot be examined count as "no folder" instead of
  // throwing.
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  if (!std::filesystem::is_directory(folder, ec)) Refuse("no folder " + folder.string());
  if (std::filesystem::is_directory(target, ec)) Refuse(target.string() + " is a folder");
  return screenshot_({}, target);
}

Json Driver::OnInspect(const Json&) {
  // Made on the first inspect and kept for later ones. It belongs to the driver, so this command
  // also works without a window.
  if (!inspector_) inspector_ = std::make_unique<Inspector>(app_.engine(), app_.events());
  Json r = inspector_->Report();
  r["ok"] = true;
  return r;
}

Json Driver::OnPanels(const Json& cmd) {
  if (!panels_) Refuse("not available");
  // Checks just the members that are given; the whole command goes to the callback, which sees
  // which panels were named.
  for (const char* name : {"inspector", "frameGraph"})
    if (cmd.contains(name) && !cmd[name].is_boolean())
      Refuse(std::string("\"") + name + "\" must be true or false");
  Json r = panels_(cmd);
  r["ok"] = true;
  return r;
}

Json Driver::OnWindowInput(const Json& cmd) {
  if (!windowInput_) Refuse("not available");
  const Json& on = cmd.value("on", Json());
  if (!on.is_boolean()) Refuse("\"on\" must be true or false");
  windowInput_(on.get<bool>());
  return {{"ok", true}, {"on", on.get<bool>()}};
}

Json Driver::OnQuit(const Json&) {
  // Only raises the flag. Handle copies it out, and Run leaves its loop after this reply has been
  // written.
  quit_ = true;
  return Ok();
}

}  // namespace morva
