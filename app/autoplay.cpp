/*
 * Plays the game by itself, following a JSON list of steps for each level, and prints how each
 * level went. RunAutoplay loads the routes and gives them to a Bot, whose Run loop alternates one
 * Think with one engine step until Finish sets the exit code. Think picks a handler by scene name;
 * the handlers look at which objects are active and post pointer events to the Input service, so
 * the game is driven through its own controls. During a level, Perform carries out the current
 * step frame by frame. Progress is kept in level_, which is reset whenever a scene loads.
 */
#include "app/autoplay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>

#include "app/game_app.h"
#include "game/flow/game_prefs.h"
#include "platform/core/input_file.h"
#include "platform/core/object.h"
#include "platform/fps/mouse_look.h"
#include "platform/input/input.h"
#include "platform/reflect/builder.h"
#include "platform/scene/scene_file.h"
#include "platform/ui/pointer_router.h"

namespace morva {

namespace {

// The engine advances by this fixed amount per loop, however long the loop really took.
constexpr double kFrame = 1.0 / 60.0;
constexpr int kLookPointer = -1;  // the mouse drags the look field
constexpr int kStickFinger = 0;   // a finger holds the joystick
constexpr int kTapFinger = 7;     // a second finger taps buttons
constexpr float kDegrees = 57.2957795f;
constexpr float kMaxTurnPerFrame = 6;  // degrees: a brisk but human drag
constexpr float kGain = 0.45f;         // share of the aim error corrected per frame
constexpr float kArrive = 0.2f;        // metres from a walk target that count as there
constexpr float kAimTolerance = 1.5f;  // degrees
constexpr double kLevelTimeout = 240;  // seconds of game time before giving up on a level
constexpr double kScreenTimeout = 60;  // seconds of real time on one menu screen

// Brings an angle into -180..180 so that turns go the short way round: from a yaw of -170 to 170
// the difference is 340, which becomes -20.
float WrapDegrees(float a) {
  while (a > 180) a -= 360;
  while (a < -180) a += 360;
  return a;
}

bool ParseStep(const Json& j, AutoplayStep& step, std::string& error) {
  auto vec = [&](const Json& v, size_t n, Vec3& out) {
    if (!v.is_array() || v.size() != n) return false;
    float f[3] = {0, 0, 0};
    for (size_t i = 0; i < n; ++i) {
      if (!v[i].is_number()) return false;
      f[i] = v[i].get<float>();
    }
    // Two numbers are a point on the ground, x and z: [3, 5] becomes (3, 0, 5). Three numbers are
    // x, y and z.
    out = n == 2 ? Vec3{f[0], 0, f[1]} : Vec3{f[0], f[1], f[2]};
    return true;
  };
  if (!j.is_object() || j.size() != 1) {
    error = "a step is an object with one key, got " + j.dump();
    return false;
  }
  const auto first = j.begin();
  const std::string& key = first.key();
  const Json& value = first.value();
  bool ok = false;
  if (key == "walk") {
    step.kind = AutoplayStep::Kind::Walk;
    ok = vec(value, 2, step.target);
  } else if (key == "face") {
    step.kind = AutoplayStep::Kind::Face;
    ok = vec(value, 3, step.target);
  } else if (key == "tap") {
    step.kind = AutoplayStep::Kind::Tap;
    // "hand" is the only thing a route can tap; Perform looks for the hand button itself and does
    // not read the path.
    ok = value == "hand";
    step.path = "hand";
  } else if (key == "wait") {
    step.kind = AutoplayStep::Kind::Wait;
    ok = value.is_number() && value.get<double>() >= 0;
    if (ok) step.seconds = value.get<float>();
  } else if (key == "chase") {
    step.kind = AutoplayStep::Kind::Chase;
    ok = value.is_string();
    if (ok) step.path = value.get<std::string>();
  }
  // An unknown key also ends here, since no branch has set ok.
  if (!ok) error = "unusable step " + j.dump();
  return ok;
}

bool ParseLevels(const Json& j, std::map<int, std::vector<AutoplayStep>>& out, std::string& error) {
  if (!j.is_object()) {
    error = "expected an object of levels";
    return false;
  }
  for (const auto& [key, steps] : j.items()) {
    // atoi gives 0 for text that does not start with a number, and the range check then refuses
    // it.
    const int level = std::atoi(key.c_str());
    if (level < 1 || level > 4 || !steps.is_array()) {
      error = "level \"" + key + "\": expected 1..4 with a list of steps";
      return false;
    }
    // A level with an empty list gets no entry in the map, so GamePlay reports it as having no
    // route.
    for (const Json& s : steps) {
      AutoplayStep step;
      if (!ParseStep(s, step, error)) {
        error = "level " + key + ": " + error;
        return false;
      }
      out[level].push_back(step);
    }
  }
  return true;
}

// One run of the bot over the app's engine.
class Bot {
 public:
  Bot(GameApp& app, AutoplayRoutes routes, std::ostream& out)
      : app_(app), engine_(app.engine()), routes_(std::move(routes)), out_(out) {
    lose_ = app.options().autoplay == "lose";
    // MORVA_AUTOPLAY_TRACE=1 prints where the bot is twice a second, for
    // whoever tunes the routes.
    const char* trace = std::getenv("MORVA_AUTOPLAY_TRACE");
    trace_ = trace && *trace && *trace != '0';
  }

  int Run() {
    // The counter is shared with the callback, which therefore needs no pointer to the bot and
    // stays valid if the engine outlives it.
    auto loads = std::make_shared<int>(0);
    // Registered before Start, so that scene loads during start-up are counted too.
    engine_.OnSceneLoaded([loads](const std::string&) { ++*loads; });
    loads_ = loads;
    app_.Start();
    while (!done_) {
      if (GameApp::StopRequested()) {
        Finish(1, "stopped");
        break;
      }
      if (app_.device().quitRequested()) {
        Finish(1, "the game quit");
        break;
      }
      // Think comes before Step so that the events it posts are waiting when the frame runs.
      Think();
      engine_.Step(kFrame);
    }
    return exitCode_;
  }

 private:
  // ---- what the bot sees ----------------------------------------------------
  GameObject* Object(const std::string& path) const { return engine_.FindPath(path); }
  bool Shown(const std::string& path) const {
    GameObject* g = Object(path);
    return g && g->activeInHierarchy();
  }
  // Centre in the router's screen coordinates: a rectangle at (100, 50) of 40 by 20 gives (120,
  // 60). Empty when the object or its rectangle can't be found.
  std::optional<Vec2> CentreOf(const std::string& path) const {
    auto* router = engine_.Service<PointerRouter>();
    GameObject* g = Object(path);
    if (!router || !g) return std::nullopt;
    auto rect = router->ScreenRectOf(*g);
    if (!rect) return std::nullopt;
    return Vec2{rect->x + rect->width / 2, rect->y + rect->height / 2};
  }

  // ---- what the bot does: pointer events for the next frame -------------------
  void Post(PointerPhase phase, int id, Vec2 at) { engine_.Service<Input>()->Post({phase, id, at}); }
  // A tap: down now, up next frame.
  bool Tap(const std::string& path) {
    auto at = CentreOf(path);
    if (!at) return false;
    Post(PointerPhase::Down, kTapFinger, *at);
    // The point is kept, not the path, so the release lands where the press did even if the button
    // has moved or gone by then.
    pendingTapUp_ = *at;
    return true;
  }
  // Holds the joystick at v, where x is sideways, y is forward and length 1 is the rim: with a
  // radius of 100, (0.5, 1) puts the finger 50 right and 100 along y from the centre. Zero lifts
  // the finger.
  void Stick(Vec2 v) {
    auto centre = CentreOf("/Canvas/controlls/Joystick");
    auto* router = engine_.Service<PointerRouter>();
    GameObject* stick = Object("/Canvas/controlls/Joystick");
    if (!centre || !router || !stick) return;
    const float radius = router->ScreenRectOf(*stick)->width / 2;
    const bool still = v.x == 0 && v.y == 0;
    if (still) {
      // Up is posted only if a Down went before it, so calling this every frame while standing
      // still adds no events.
      if (stickHeld_) Post(PointerPhase::Up, kStickFinger, *centre);
      stickHeld_ = false;
      return;
    }
    if (!stickHeld_) {
      Post(PointerPhase::Down, kStickFinger, *centre);
      stickHeld_ = true;
    }
    Post(PointerPhase::Move, kStickFinger, *centre + v * radius);
  }
  // Drags the look field by `pixels`; lifts and puts the pointer back at the
  // field's centre when the drag nears its edge, as a thumb would.
  void Look(Vec2 pixels) {
    auto centre = CentreOf("/Canvas/controlls/TouchField");
    if (!centre) return;
    if (!lookHeld_) {
      Post(PointerPhase::Down, kLookPointer, *centre);
      lookAt_ = *centre;
      lookHeld_ = true;
      return;  // the press frame compares with the press position: no turn yet
    }
    const Vec2 next = lookAt_ + pixels;
    // With the centre at x 1000 and the pointer at 1340, a drag of 20 would end 360 away, so the
    // pointer is lifted instead. The next call presses at the centre again, so two frames pass
    // without a turn.
    if (std::abs(next.x - centre->x) > 350 || std::abs(next.y - centre->y) > 300) {
      Post(PointerPhase::Up, kLookPointer, lookAt_);
      lookHeld_ = false;
      return;
    }
    Post(PointerPhase::Move, kLookPointer, next);
    lookAt_ = next;
  }
  void ReleaseAll() {
    Stick({0, 0});
    if (lookHeld_) Post(PointerPhase::Up, kLookPointer, lookAt_);
    lookHeld_ = false;
  }

  // ---- the player's view ------------------------------------------------------
  GameObject* PlayerBody() const { return Object("/Player"); }
  GameObject* PlayerEye() const { return Object("/Player/PlayerCamera"); }
  // Degrees from the +z axis towards +x: facing +x gives 90. WalkTo and Perform compute their
  // target angles the same way, so the two can be subtracted.
  float Yaw() const {
    const Vec3 f = PlayerBody()->transform().forward();
    return std::atan2(f.x, f.z) * kDegrees;
  }
  float Pitch() const {
    const Vec3 f = PlayerEye()->transform().forward();
    // The clamp keeps a rounding error just above 1 from turning asin into NaN.
    return std::asin(std::clamp(f.y, -1.0f, 1.0f)) * kDegrees;
  }
  Vec2 Sensitivity() const {
    auto* look = PlayerBody()->GetComponent<MouseLook>();
    return look ? Vec2{look->XSensitivity, look->YSensitivity} : Vec2{1, 1};
  }
  // Turns towards yaw and pitch (degrees); true once within the tolerance.
  bool TurnTowards(float yaw, float pitch) {
    const float dy = WrapDegrees(yaw - Yaw());
    const float dp = pitch - Pitch();
    const Vec2 s = Sensitivity();
    // Half the error per frame: a drag reaches the view a frame or so after
    // it is made, so chasing the whole error would overshoot and swing.
    const Vec2 turn{std::clamp(dy * kGain, -kMaxTurnPerFrame, kMaxTurnPerFrame),
                    std::clamp(dp * kGain, -kMaxTurnPerFrame, kMaxTurnPerFrame)};
    // An error of 20 degrees asks for 9 and is cut to 6; dividing by a sensitivity of 2 makes that
    // a drag of 3 pixels.
    Look({turn.x / s.x, turn.y / s.y});
    // Judged by the error measured before this frame's drag, so true means the view was already on
    // target.
    return std::abs(dy) < kAimTolerance && std::abs(dp) < kAimTolerance;
  }

  // ---- the screens --------------------------------------------------------------
  void Think() {
    // The release takes a frame to itself, ahead of any screen logic. Press and release thus fall
    // in different engine steps, and no new tap can start before the old one ends.
    if (pendingTapUp_) {
      Post(PointerPhase::Up, kTapFinger, *pendingTapUp_);
      pendingTapUp_.reset();
      return;
    }
    const std::string& scene = engine_.activeSceneName();
    // Counts loads instead of comparing names, because loading the same scene again leaves the
    // name unchanged.
    if (*loads_ != seenLoads_) {  // a new scene, or the same one loaded again
      seenLoads_ = *loads_;
      screen_ = scene;
      screenSince_ = engine_.time().realtimeSinceStartup();
      waitingForScene_ = false;
      level_ = {};
    }
    // Placed before the waiting check, so a tap that never leads to a new scene ends the run too.
    // GamePlay is left out because it has its own limit in game time.
    if (engine_.time().realtimeSinceStartup() - screenSince_ > kScreenTimeout && scene != "GamePlay") {
      Finish(1, "stuck on the " + scene + " screen");
      return;
    }
    if (waitingForScene_) return;
    if (scene == "MainMenu") return MainMenu();
    if (scene == "LevelSelection") return LevelSelection();
    if (scene == "GamePlay") return GamePlay();
  }

  void MainMenu() {
    if (finishedAll_) return Finish(0, "");
    if (Shown("/Canvas/PrivacyDialog")) {
      Tap("/Canvas/PrivacyDialog/Box/Agree");
      return;
    }
    // The flag is set only if the tap was posted; if the button isn't there yet, the next frame
    // tries again. Only a scene load clears it, which prevents repeated taps.
    if (Tap("/Canvas/Play")) waitingForScene_ = true;
  }

  void LevelSelection() {
    if (finishedAll_) return Finish(0, "");
    if (Shown("/Canvas/Loading")) return;
    if (Tap("/Canvas/Levels/Level" + std::to_string(nextLevel_))) waitingForScene_ = true;
  }

  // State of one attempt at a level. Number 0 means the level has not been read yet, and a
  // tapWaitSince below 0 means no tap step is waiting.
  struct LevelRun {
    int number = 0;
    bool playing = false;
    size_t step = 0;
    double stepSince = 0;
    double startGame = -1, startReal = 0;
    std::chrono::steady_clock::time_point startWall;
    double tapWaitSince = -1;
    Vec3 lastPos;
    double progressSince = 0;
    bool reported = false;
  };

  void GamePlay() {
    LevelRun& run = level_;
    const double now = engine_.time().time();
    if (run.number == 0) {
      run.number = app_.prefs().GetInt(flow::kPrefLevelNo);
      // Wall time starts here and so includes the objective box and the intro, while play time
      // starts only when the player appears.
      run.startWall = std::chrono::steady_clock::now();
    }
    if (run.reported) return Leave();
    // The result panels are checked before the route, so a level may end in the middle of any
    // step.
    if (Shown("/Canvas/LevelComplete")) return Report(true, "");
    if (Shown("/Canvas/LevelFailed")) return Report(false, "");
    if (Shown("/Canvas/Objective")) {
      Tap("/Canvas/Objective/OK");
      return;
    }
    if (!Shown("/Player")) return;  // the intro plays
    // First frame with a visible player: the timers start now, so that the intro counts neither
    // towards the time limit nor as standing still.
    if (!run.playing) {
      run.playing = true;
      run.startGame = now;
      run.stepSince = now;
      run.progressSince = now;
      run.lastPos = PlayerBody()->transform().position();
    }
    if (now - run.startGame > kLevelTimeout) return Report(false, "gave up after " + Seconds(kLevelTimeout));
    const auto& routes = lose_ ? routes_.lose : routes_.win;
    auto it = routes.find(run.number);
    if (it == routes.end()) return Report(false, "no route for this level");
    if (run.step >= it->second.size()) {
      ReleaseAll();
      return;  // the route is walked; the level should be ending
    }
    if (trace_ && now - lastTrace_ >= 0.5) {
      lastTrace_ = now;
      const Vec3 p = PlayerBody()->transform().position();
      out_ << "  t=" << Seconds(now - run.startGame) << " step " << run.step << " at (" << Seconds(p.x)
           << ", " << Seconds(p.z) << ") yaw " << Seconds(Yaw()) << " pitch " << Seconds(Pitch())
           << std::endl;
    }
    // The step clock and the progress mark are renewed for the next step, which begins on the next
    // frame; otherwise time spent on a long wait could count as being stuck.
    if (Perform(it->second[run.step], now)) {
      ++run.step;
      run.stepSince = now;
      run.tapWaitSince = -1;
      run.progressSince = now;
      run.lastPos = PlayerBody()->transform().position();
    }
  }

  // One frame of a step; true when it is done.
  bool Perform(const AutoplayStep& step, double now) {
    LevelRun& run = level_;
    switch (step.kind) {
      case AutoplayStep::Kind::Wait:
        ReleaseAll();
        return now - run.stepSince >= step.seconds;
      case AutoplayStep::Kind::Face: {
        // The player stands still while aiming, so the angles to the target don't shift under the
        // turn.
        Stick({0, 0});
        const Vec3 eye = PlayerEye()->transform().position();
        const Vec3 d = step.target - eye;
        const float yaw = std::atan2(d.x, d.z) * kDegrees;
        // Height against ground distance: a target 1 up and 1 away needs a pitch of 45 degrees.
        const float pitch = std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * kDegrees;
        if (!TurnTowards(yaw, pitch)) return false;
        // Hold the aim for a few frames so the probe sees what is there.
        return now - run.stepSince > 0.15;
      }
      case AutoplayStep::Kind::Tap: {
        ReleaseAll();
        if (run.tapWaitSince < 0) run.tapWaitSince = now;
        // The step is done as soon as the press is posted; Think sends the release on the next
        // frame.
        if (Shown("/Canvas/controlls/Hand")) return Tap("/Canvas/controlls/Hand");
        return now - run.tapWaitSince > 2;  // the hand never came: go on and see
      }
      case AutoplayStep::Kind::Walk:
        return WalkTo(step.target, now, true);
      case AutoplayStep::Kind::Chase: {
        // Looked up again each frame, as the target may move, appear or vanish. This step is never
        // done: it lasts until a result panel shows, the player gets stuck or the time limit
        // passes.
        GameObject* target = Object(step.path);
        if (target && target->activeInHierarchy()) WalkTo(target->transform().position(), now, false);
        return false;
      }
    }
    return true;
  }

  bool WalkTo(Vec3 target, double now, bool stopThere) {
    LevelRun& run = level_;
    const Vec3 pos = PlayerBody()->transform().position();
    // Height is left out, so a target above or below the player still counts as reached.
    const Vec3 d{target.x - pos.x, 0, target.z - pos.z};
    const float dist = std::sqrt(d.x * d.x + d.z * d.z);
    if (stopThere && dist < kArrive) {
      Stick({0, 0});
      return true;
    }
    // The mark moves only after 0.3 metres from the last one, so trembling against a wall is not
    // progress. Four seconds without a new mark ends the level.
    if ((pos - run.lastPos).Length() > 0.3f) {
      run.lastPos = pos;
      run.progressSince = now;
    } else if (now - run.progressSince > 4) {
      Report(false, "stuck at (" + Seconds(pos.x) + ", " + Seconds(pos.z) + ")");
      return false;
    }
    const float yaw = std::atan2(d.x, d.z) * kDegrees;
    const float error = WrapDegrees(yaw - Yaw());
    TurnTowards(yaw, 0);
    // Walking while facing far off the target would lead away from it, so the player turns on the
    // spot first.
    if (std::abs(error) > 40) {
      Stick({0, 0});
      return false;
    }
    // Full speed on the way, slowing down over the last metre; slower when
    // the heading is still off.
    float speed = stopThere ? std::clamp(dist * 1.2f, 0.3f, 1.0f) : 1.0f;
    // At 30 degrees off and full speed this gives 0.87 forward and 0.43 sideways, leaning the
    // stick towards the target while the view catches up.
    speed *= std::cos(error / kDegrees);
    const float side = std::sin(error / kDegrees) * speed;
    Stick({side, speed});
    return false;
  }

  // One decimal, also used for metres and degrees: 240 becomes "240.0".
  static std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", s);
    return buf;
  }

  void Report(bool won, const std::string& why) {
    LevelRun& run = level_;
    // A level has one result; later calls must not print it again or move nextLevel_.
    if (run.reported) return;
    run.reported = true;
    ReleaseAll();
    const double play = run.playing ? engine_.time().time() - run.startGame : 0;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - run.startWall).count();
    char wallText[32];
    std::snprintf(wallText, sizeof wallText, "%.2f", wall);
    out_ << "level " << run.number << ": " << (won ? "won" : "lost") << " in " << Seconds(play)
         << " s of play, " << wallText << " s of wall time" << (why.empty() ? "" : " (" + why + ")")
         << std::endl;
    // In this mode losing is the goal: the run ends after one level, with exit code 0 for a loss
    // and 1 for a win.
    if (lose_) {
      Finish(won ? 1 : 0, "");
      return;
    }
    if (!won) {
      Finish(1, "");
      return;
    }
    // The run doesn't end here: Leave still taps Next, and the menu or level selection that
    // follows finishes with code 0.
    if (run.number >= 4) finishedAll_ = true;
    nextLevel_ = run.number + 1;
  }

  void Leave() {
    if (done_) return;
    if (Tap("/Canvas/LevelComplete/Box/Next")) waitingForScene_ = true;
  }

  // Only sets the flag: the loop still runs the engine step of this frame before it ends. An empty
  // reason prints nothing, as Report has already written its line.
  void Finish(int code, const std::string& why) {
    if (!why.empty()) out_ << "autoplay: " << why << std::endl;
    exitCode_ = code;
    done_ = true;
  }

  GameApp& app_;
  Engine& engine_;
  AutoplayRoutes routes_;
  std::ostream& out_;
  bool lose_ = false;
  bool trace_ = false;
  // Below zero so that the first trace line is due at once, even at time 0.
  double lastTrace_ = -1;
  bool done_ = false;
  int exitCode_ = 1;
  std::shared_ptr<int> loads_;
  // Differs from the counter's initial 0, so the first Think sets up its screen state even if no
  // load has been counted.
  int seenLoads_ = -1;
  std::string screen_;
  double screenSince_ = 0;
  bool waitingForScene_ = false;
  bool finishedAll_ = false;
  int nextLevel_ = 1;
  LevelRun level_;
  std::optional<Vec2> pendingTapUp_;
  bool stickHeld_ = false, lookHeld_ = false;
  Vec2 lookAt_;
};

}  // namespace

bool LoadAutoplayRoutes(const std::filesystem::path& file, AutoplayRoutes& routes, std::string& error) {
  std::optional<std::string> text = ReadInputFile(file, error);
  if (!text) return false;
  // Nesting depth is checked on the text before parsing. Too deep a text becomes null and gets the
  // same error as one that is not an object; the parser is told not to throw.
  Json j = JsonTextDeeperThan(*text) ? Json(nullptr) : Json::parse(*text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    error = file.string() + " is not a JSON object";
    return false;
  }
  // Parsed into a local first, so the caller's routes stay untouched if either list has an error.
  // A missing "win" or "lose" counts as an empty list.
  AutoplayRoutes parsed;
  if (!ParseLevels(j.value("win", Json::object()), parsed.win, error) ||
      !ParseLevels(j.value("lose", Json::object()), parsed.lose, error)) {
    error = file.string() + ": " + error;
    return false;
  }
  routes = std::move(parsed);
  return true;
}

// Returns 2 when the routes can't be loaded, before the app is started; otherwise the bot's exit
// code, 0 or 1.
int RunAutoplay(GameApp& app, std::ostream& out) {
  AutoplayRoutes routes;
  std::string error;
  if (!LoadAutoplayRoutes(ResolveAssetsDir(app.options()) / "config" / "autoplay.json", routes, error)) {
    out << "autoplay: " << error << std::endl;
    return 2;
  }
  return Bot(app, std::move(routes), out).Run();
}

}  // namespace morva
