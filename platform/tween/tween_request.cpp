/*
 * Finds the operation a name stands for and reads its arguments out of the request's `TweenArgs`.
 * `Number`, `Flag`, `Ease` and `Loop` each read one value, and `Seconds`, `ReadTiming`, `Axes` and
 * `Sound` build on them. An optional argument that is absent falls back silently, while one of the
 * wrong kind is reported through `Problem` first. Results are not remembered, so reading a bad
 * argument twice reports it twice.
 */
#include "platform/tween/tween_request.h"

#include <algorithm>
#include <cmath>

namespace morva::tween {
namespace {

// `FindOp` hands out pointers into this table; it has static storage, so they stay valid while the
// program runs.
constexpr OpInfo kOps[] = {
    {"ScaleTo", Channel::Scale, Method::To},
    {"ScaleFrom", Channel::Scale, Method::From},
    {"ScaleAdd", Channel::Scale, Method::Add},
    {"ScaleUpdate", Channel::Scale, Method::Update},
    {"ScaleBy", Channel::Scale, Method::By},
    {"PunchScale", Channel::Scale, Method::Punch},
    {"ShakeScale", Channel::Scale, Method::Shake},
    {"MoveTo", Channel::Position, Method::To},
    {"MoveFrom", Channel::Position, Method::From},
    {"MoveAdd", Channel::Position, Method::Add},
    {"MoveUpdate", Channel::Position, Method::Update},
    {"MoveBy", Channel::Position, Method::By},
    {"PunchPosition", Channel::Position, Method::Punch},
    {"ShakePosition", Channel::Position, Method::Shake},
    {"RotateTo", Channel::Rotation, Method::To},
    {"RotateFrom", Channel::Rotation, Method::From},
    {"RotateAdd", Channel::Rotation, Method::Add},
    {"RotateUpdate", Channel::Rotation, Method::Update},
    {"RotateBy", Channel::Rotation, Method::By},
    {"PunchRotation", Channel::Rotation, Method::Punch},
    {"ShakeRotation", Channel::Rotation, Method::Shake},
    {"Stab", Channel::Stab, Method::Stab},
    {"AudioTo", Channel::Audio, Method::To},
    {"AudioFrom", Channel::Audio, Method::From},
    {"AudioUpdate", Channel::Audio, Method::Update},
};

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

const OpInfo* FindOp(std::string_view name) {
  // The sizes are compared first because this form of `std::equal` takes the second range's length
  // on trust.
  for (const OpInfo& op : kOps)
    if (op.name.size() == name.size() &&
        std::equal(name.begin(), name.end(), op.name.begin(),
                   [](char a, char b) { return LowerAscii(a) == LowerAscii(b); }))
      return &op;
  return nullptr;
}

void Request::Problem(const std::string& text) const {
  problem_("Tween " + std::string(op) + " on " + target.path() + ": " + text);
}

// Call this only for a key that is in the table: the result of `Find` is dereferenced.
void Request::WrongKind(std::string_view key, std::string_view wanted) const {
  Problem("\"" + std::string(key) + "\" should be " + std::string(wanted) + ", not " +
          std::string(args.Find(key)->kindName()));
}

std::optional<float> Request::Number(std::string_view key) const {
  if (!args.Has(key)) return std::nullopt;
  std::optional<float> v = args.GetFloat(key);
  // NaN and infinity are refused along with other kinds, so the readers built on this one never
  // pass them on.
  if (!v || !std::isfinite(*v)) {
    WrongKind(key, "a number");
    return std::nullopt;
  }
  return v;
}

float Request::Seconds(std::string_view key, float fallback) const {
  // The fallback covers both a missing and an unusable value. A negative number becomes 0: "delay"
  // = -2 means no delay.
  return std::max(0.0f, Number(key).value_or(fallback));
}

bool Request::Flag(std::string_view key, bool fallback) const {
  if (!args.Has(key)) return fallback;
  std::optional<bool> v = args.GetBool(key);
  if (!v) WrongKind(key, "true or false");
  return v.value_or(fallback);
}

EaseKind Request::Ease() const {
  // Absent and wrong differ here: no "easetype" gives `kDefaultEase`, an unusable one gives
  // linear.
  if (!args.Has("easetype")) return kDefaultEase;
  if (auto name = args.GetString("easetype")) {
    if (auto kind = EaseFromName(*name)) return *kind;
    Problem("unknown ease type \"" + *name + "\"; using linear");
    return EaseKind::linear;
  }
  // Numbers work too: 21 selects linear. The range test must precede the cast; -1 or 33 ends in
  // the report below.
  if (auto i = args.GetInt("easetype"); i && *i >= 0 && *i < kEaseKindCount) return static_cast<EaseKind>(*i);
  WrongKind("easetype", "an ease name");
  return EaseKind::linear;
}

LoopKind Request::Loop() const {
  if (!args.Has("looptype")) return LoopKind::none;
  if (auto name = args.GetString("looptype")) {
    if (auto kind = LoopFromName(*name)) return *kind;
    // A misspelt loop name ends in a tween that runs once, not in one that repeats.
    Problem("unknown loop type \"" + *name + "\"; not looping");
    return LoopKind::none;
  }
  if (auto i = args.GetInt("looptype"); i && *i >= 0 && *i < kLoopKindCount) return static_cast<LoopKind>(*i);
  WrongKind("looptype", "a loop name");
  return LoopKind::none;
}

Timing Request::ReadTiming() const {
  Timing timing;
  timing.delay = Seconds("delay", 0.0f);
  // A Stab keeps the defaults of the other fields, and since its "time", "easetype" and "looptype"
  // are not read, bad values there go unreported.
  if (info->method != Method::Stab) {
    timing.duration = Seconds("time", 1.0f);
    timing.ease = Ease();
    timing.loop = Loop();
  }
  return timing;
}

// The mask tells an axis given as 0 from one not given. "y" = 5 alone yields (0, 5, 0) with mask
// 2; added to a vector (1, 2, 3) it yields (1, 5, 3) with mask 7. The vector must be read first so
// that single axes override it.
bool Request::Axes(std::string_view vectorKey, Vec3& values, uint8_t& mask) const {
  values = {};
  mask = 0;
  // Remembers that a bad value was reported, so that the "needs" line does not follow for the same
  // mistake.
  bool complained = false;
  if (args.Has(vectorKey)) {
    if (auto v = args.GetVec3(vectorKey)) {
      values = *v;
      mask = kAllAxes;
    } else {
      WrongKind(vectorKey, "a vector or a live object");
      complained = true;
    }
  }
  const char* names[] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) {
    if (!args.Has(names[i])) continue;
    if (auto f = Number(names[i])) {
      Axis(values, i) = *f;
      mask |= static_cast<uint8_t>(1 << i);
    } else {
      complained = true;
    }
  }
  if (mask == 0 && !complained) Problem("needs \"x\", \"y\", \"z\" or \"" + std::string(vectorKey) + "\"");
  // One good axis is enough: an unusable "x" beside a valid "y" is reported, yet the call succeeds
  // with mask 2.
  return mask != 0;
}

bool Request::PathPoints(const std::function<std::vector<Vec3>(std::string_view)>& named,
                         std::vector<Vec3>& points) const {
  // Text is taken as a path's name. An empty answer from `named` counts as not found, so a path
  // that exists but has no points gets the same message.
  if (auto name = args.GetString("path")) {
    points = named(*name);
    if (points.empty()) {
      Problem("no path named \"" + *name + "\"");
      return false;
    }
  } else if (auto list = args.GetPoints("path")) {
    // `list` holds a copy made by `GetPoints`, so moving from it leaves the request's arguments
    // intact.
    points = std::move(*list);
    if (points.empty()) {
      Problem("\"path\" has no points");
      return false;
    }
  } else {
    WrongKind("path", "a list of points or a path name");
    return false;
  }
  return true;
}

AudioClipPtr Request::Clip(const AudioClipLibrary* library) const {
  if (!args.Has("audioclip")) {
    Problem("needs \"audioclip\"");
    return nullptr;
  }
  AudioClipPtr clip = args.GetClip("audioclip", library);
  if (!clip) {
    // Text under the key means the lookup failed, so the message quotes the name; other kinds are
    // reported by kind.
    if (auto name = args.GetString("audioclip"))
      Problem("no audio clip named \"" + *name + "\"");
    else
      WrongKind("audioclip", "a clip or a clip name");
  }
  return clip;
}

bool Request::Sound(Vec3& values, uint8_t& mask) const {
  values = {};
  mask = 0;
  if (auto v = Number("volume")) {
    values.x = *v;
    mask |= 1;
  }
  if (auto p = Number("pitch")) {
    values.y = *p;
    mask |= 2;
  }
  // The `Has` tests keep this line for requests that name neither value. With "volume" = "loud",
  // `Number` has already reported it and only false is returned.
  if (mask == 0 && !args.Has("volume") && !args.Has("pitch")) Problem("needs \"volume\" or \"pitch\"");
  return mask != 0;
}

}  // namespace morva::tween
