/*
 * Builds an argument table from the component's settings and hands it to the tween backend under
 * an operation name. Start captures the resting pose; BuildAndRun then empties args and lets the
 * builder for the type fill it, run the operation unless it must wait, and leave its code in
 * pendingOp. Update picks that code up: a click runs it once and marks it done, while the update
 * kind runs every frame until the click. With repeat set, a periodic check restores the pose while
 * the object is inactive and builds afresh on its return.
 */
#include "game/world/itwana.h"

#include <algorithm>
#include <array>
#include <variant>

#include "imports/imports.h"
#include "platform/core/engine.h"
#include "platform/tween/tweener.h"

namespace morva {

namespace {

constexpr const char* kItwana = "itwana";
// One past the last request code, 26, so the range test in Update rejects it and no table row is
// read for it.
constexpr int kDone = 27;
constexpr float kWatchPeriod = 0.1f;

// The tween operation of each request code (index 0 is unused).
// clang-format off
constexpr std::array<std::string_view, 27> kOperations = {
    "",
    "ScaleTo",  "ScaleFrom",  "ScaleAdd",  "ScaleUpdate",  "ScaleBy",  "PunchScale",    "ShakeScale",     // 1..7
    "MoveTo",   "MoveFrom",   "MoveAdd",   "MoveUpdate",   "MoveBy",   "PunchPosition", "ShakePosition",  // 8..14
    "RotateTo", "RotateFrom", "RotateAdd", "RotateUpdate", "RotateBy", "PunchRotation", "ShakeRotation",  // 15..21
    "Stab",     "MoveTo",     "AudioTo",   "AudioFrom",    "AudioUpdate",                                 // 22..26
};
// clang-format on

bool IsUpdateOperation(int code) { return code == 4 || code == 11 || code == 18 || code == 26; }

std::string TypeName(TweenType type) {
  switch (type) {
    case TweenType::None:
      return "None";
    case TweenType::Scale:
      return "Scale";
    case TweenType::Move:
      return "Move";
    case TweenType::Rotate:
      return "Rotate";
    case TweenType::Stab:
      return "Stab";
    case TweenType::FollowPath:
      return "FollowPath";
    case TweenType::Audio:
      return "Audio";
  }
  return std::to_string(static_cast<int>(type));
}

Json VecJson(Vec3 v) { return Json::array({v.x, v.y, v.z}); }

}  // namespace

// Picks the JSON form by the type each entry holds: a vector becomes three numbers, a path an
// array of those. An unset clip becomes null, as it has no name to read.
Json ValueTraits<TweenArgs>::ToJson(const TweenArgs& args) {
  Json out = Json::object();
  for (const std::string& key : args.Keys()) {
    const TweenValue* value = args.Find(key);
    out[key] = std::visit(
        [](const auto& v) -> Json {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, Vec3>) {
            return VecJson(v);
          } else if constexpr (std::is_same_v<V, std::vector<Vec3>>) {
            Json points = Json::array();
            for (Vec3 p : v) points.push_back(VecJson(p));
            return points;
          } else if constexpr (std::is_same_v<V, Ref<GameObject>>) {
            return ObjectToPathJson(v.Get());
          } else if constexpr (std::is_same_v<V, AudioClipPtr>) {
            return v ? Json(v->name) : Json(nullptr);
          } else {
            return Json(v);
          }
        },
        value->value);
  }
  return out;
}

// args is registered as a field, so scene data can name it; refusing it here leaves its contents
// to the builders.
bool ValueTraits<TweenArgs>::FromJson(const Json&, TweenArgs&, const FieldContext& ctx) {
  ctx.Problem("the argument table is built by the component and cannot be set");
  return false;
}

MORVA_DEFINE_COMPONENT(itwana)

void itwana::Describe(TypeBuilder<itwana>& t) {
  t.Field("type", &itwana::type)
      .Field("method", &itwana::method)
      .Field("axis", &itwana::axis)
      .Field("x", &itwana::x)
      .Field("y", &itwana::y)
      .Field("z", &itwana::z)
      .Field("Location", &itwana::Location)
      .Field("easeType", &itwana::easeType)
      .Field("time", &itwana::time)
      .Field("delay", &itwana::delay)
      .Field("loopType", &itwana::loopType)
      .Field("Onclick", &itwana::Onclick)
      .Field("repeat", &itwana::repeat)
      .Field("clip", &itwana::clip)
      .Field("pitch", &itwana::pitch)
      .Field("volume", &itwana::volume)
      .Field("pathName", &itwana::pathName)
      .Field("args", &itwana::args)
      .Field("pendingOp", &itwana::pendingOp)
      .Field("clicked", &itwana::clicked)
      .Field("repeatPhase", &itwana::repeatPhase)
      .Field("startLocalPosition", &itwana::startLocalPosition)
      .Field("startLocalScale", &itwana::startLocalScale)
      .Field("startLocalEuler", &itwana::startLocalEuler)
      .Method("OnClickTwana", &itwana::OnClickTwana)
      .Method("WatchReactivation", &itwana::WatchReactivation)
      .Method("BuildAndRun", &itwana::BuildAndRun);
}

void itwana::Start() {
  const Transform& t = transform();
  // Captured before BuildAndRun, since a tween may move the object as soon as it runs;
  // WatchReactivation needs the untouched pose.
  startLocalPosition = t.localPosition;
  startLocalScale = t.localScale;
  startLocalEuler = t.localEulerAngles();
  BuildAndRun();
  // Only phase 3 asks for a rebuild, so the first check on an active object does nothing.
  repeatPhase = 2;
  if (repeat) InvokeRepeating(&itwana::WatchReactivation, 0, kWatchPeriod);
}

void itwana::Update() {
  // Moving to kDone after the click also ends an update operation: code 11 runs every frame, once
  // more for the click, then stops.
  if (pendingOp >= 1 && pendingOp < kDone && clicked) {
    RunOperation(pendingOp);
    pendingOp = kDone;
  } else if (!clicked && IsUpdateOperation(pendingOp)) {
    RunOperation(pendingOp);
  }
}

void itwana::OnClickTwana() {
  Log("enter");
  clicked = true;
}

// Moves repeatPhase from 2 to 3 when the object goes inactive and to 4 after the rebuild; the next
// deactivation brings it back to 3. The reset is repeated at each check, and relies on repeating
// calls still firing while the object is inactive.
void itwana::WatchReactivation() {
  // The object's own activity, not a search by name: another active object
  // of the same name must not hide that this one has gone away.
  if (!gameObject().activeInHierarchy()) {
    // A tween held still on the inactive object would take over again on
    // re-activation and undo the reset, so it ends here.
    if (Tweener* tweener = ImportsOf(*this).tweens()) tweener->Stop(gameObject());
    Transform& t = transform();
    t.localPosition = startLocalPosition;
    t.localScale = startLocalScale;
    t.SetLocalEulerAngles(startLocalEuler);
    repeatPhase = 3;
  } else if (repeatPhase == 3) {
    Log("active again");
    BuildAndRun();
    repeatPhase = 4;
  }
}

void itwana::BuildAndRun() {
  // Emptied first so that keys of an earlier build, such as an axis no longer chosen, do not reach
  // the next tween.
  args = TweenArgs();
  switch (type) {
    case TweenType::Scale:
    case TweenType::Move:
    case TweenType::Rotate:
      BuildTransform();
      return;
    case TweenType::Stab:
      BuildStab();
      return;
    case TweenType::FollowPath:
      BuildPath();
      return;
    case TweenType::Audio:
      BuildAudio();
      return;
    case TweenType::None:
      break;
  }
  Log("Select Correct type of itween");
}

void itwana::BuildTransform() {
  const int m = static_cast<int>(method);
  if (m < static_cast<int>(TweenMethod::To) || m > static_cast<int>(TweenMethod::Shake)) {
    Log("there is no method in Type" + TypeName(type));
    return;
  }
  const bool isUpdate = method == TweenMethod::Update;
  switch (axis) {
    case TweenAxis::X:
      args.Set("x", x);
      break;
    case TweenAxis::Y:
      args.Set("y", y);
      break;
    case TweenAxis::Z:
      args.Set("z", z);
      break;
    case TweenAxis::XY:
      args.Set("x", x).Set("y", y);
      break;
    case TweenAxis::XZ:
      args.Set("x", x).Set("z", z);
      break;
    case TweenAxis::YZ:
      args.Set("y", y).Set("z", z);
      break;
    case TweenAxis::XYZ:
      args.Set("x", x).Set("y", y).Set("z", z);
      break;
    case TweenAxis::Gameobject: {
      const bool applies =
          type == TweenType::Move &&
          (method == TweenMethod::To || method == TweenMethod::From || method == TweenMethod::Update);
      // The early returns in this switch run nothing and leave pendingOp as it was.
      if (!applies) return;
      GameObject* target = Location.Get();
      if (!target) {
        ReportOnce("Location is not set");
        return;
      }
      args.Set("position", target->transform().position());
      break;
    }
    default:
      return;
  }
  if (!isUpdate || axis == TweenAxis::Gameobject)
    args.Set("EaseType", EaseName(easeType)).Set("LoopType", LoopName(loopType));
  args.Set("time", time).Set("delay", delay);

  // The sum finds the right table row only while TweenMethod counts To to Shake as 1 to 7: Update,
  // 4, gives 4 for Scale, 11 for Move and 18 for Rotate, the codes IsUpdateOperation knows.
  const int code = m + (type == TweenType::Move ? 7 : type == TweenType::Rotate ? 14 : 0);
  // An update operation is left to Update, which runs it each frame. pendingOp is set either way,
  // so a click after an immediate run starts the operation once more.
  if (!Onclick && !isUpdate) RunOperation(code);
  pendingOp = code;
}

void itwana::BuildStab() {
  args.Set("Audioclip", clip).Set("pitch", pitch).Set("volume", volume);
  if (!Onclick) RunOperation(22);
  pendingOp = 22;
}

void itwana::BuildPath() {
  Imports& in = ImportsOf(*this);
  Tweener* tweener = in.tweens();
  if (!tweener) {
    in.Lacks(*this, kItwana, Part::Tweens, "nothing moves");
    return;
  }
  // The points are fetched by name at build time, so this builder, unlike the others, needs a
  // tweener before it can fill args.
  args.Set("path", tweener->Path(pathName))
      .Set("EaseType", EaseName(easeType))
      .Set("LoopType", LoopName(loopType))
      .Set("time", time)
      .Set("delay", delay);
  if (!Onclick) RunOperation(23);
  pendingOp = 23;
}

void itwana::BuildAudio() {
  int code = 0;
  // Audio has operations for three methods only, with no gaps in the table for the rest, so each
  // code is set by hand.
  switch (method) {
    case TweenMethod::To:
      code = 24;
      break;
    case TweenMethod::From:
      code = 25;
      break;
    case TweenMethod::Update:
      code = 26;
      break;
    default:
      Log("there is no method in Type " + TypeName(type));
      return;
  }
  args.Set("time", time).Set("delay", delay);
  if (!Onclick && code != 26) RunOperation(code);
  pendingOp = code;
}

// The code indexes the table unchecked, so callers keep it within 1 to 26; 23 gives MoveTo, as 8
// does, but with a path in args.
void itwana::RunOperation(int code) { RunTween(kOperations[static_cast<size_t>(code)], args); }

void itwana::RunTween(std::string_view op, const TweenArgs& request) {
  Imports& in = ImportsOf(*this);
  Tweener* tweener = in.tweens();
  if (!tweener) {
    in.Lacks(*this, kItwana, Part::Tweens, "nothing moves");
    return;
  }
  tweener->Run(op, gameObject(), request);
}

void itwana::ReportOnce(const std::string& line) {
  if (std::find(reported_.begin(), reported_.end(), line) != reported_.end()) return;
  reported_.push_back(line);
  Log(std::string(kItwana) + ": " + line);
}

}  // namespace morva
