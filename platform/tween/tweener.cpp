/*
 * Runs named animation requests on game objects and moves the running ones once per frame. Run
 * reads the arguments through tween::Request and hands them to RunTransform, RunPath, RunStab or
 * RunAudio. Update operations write their value inside that call; the others build a record with
 * NewTween, whose ends Begin fixes once and whose value Apply then writes step by step, except
 * that a Stab is over within Begin. Begin runs inside the request when there is no delay,
 * otherwise from Advance. Other methods only mark records as ended; Advance alone removes them
 * from tweens_, after its loop.
 */
#include "platform/tween/tweener.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/tween/tween_path.h"
#include "platform/tween/tween_request.h"

namespace morva {
namespace {

using tween::Axis;
using tween::Channel;
using tween::kAllAxes;
using tween::Method;

// How the value travels, which picks the branch in Begin and Apply. Method is separate: within
// Lerp it decides how the end value is worked out.
enum class Motion { Lerp, Punch, Shake, Path, Stab };

constexpr int kCurveSamples = 16;  // arc-length samples per path segment

// `base` with the axes in `mask` taken from `values`.
Vec3 Merge(Vec3 base, Vec3 values, uint8_t mask) {
  for (int i = 0; i < 3; ++i)
    if (mask & (1 << i)) Axis(base, i) = Axis(values, i);
  return base;
}

// The angle in [-180, 180) that turns `from` into `to` the short way.
float ShortTurn(float from, float to) {
  // fmod keeps the sign of its first argument, so d lies between -360 and 360 and one correction
  // is enough. From 350 to 10, d is -340 and becomes 20.
  float d = std::fmod(to - from, 360.0f);
  if (d >= 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

// The curve piece from p1 (u = 0) to p2 (u = 1). p0 and p3 only shape it: the slope at p1 is (p2 -
// p0) / 2, which makes neighbouring pieces join without a kink.
Vec3 CatmullRom(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float u) {
  Vec3 a = p1 * 2.0f, b = p2 - p0, c = p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3,
       d = p3 - p0 + p1 * 3.0f - p2 * 3.0f;
  return (a + b * u + c * (u * u) + d * (u * u * u)) * 0.5f;
}

// The derivative of CatmullRom by u, so its coefficients must change together with those above.
// Its length varies along the curve; Apply uses the direction alone.
Vec3 CatmullRomTangent(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float u) {
  Vec3 b = p2 - p0, c = p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3, d = p3 - p0 + p1 * 3.0f - p2 * 3.0f;
  return (b + c * (2 * u) + d * (3 * u * u)) * 0.5f;
}

}  // namespace

struct Tweener::Tween {
  Ref<GameObject> target;
  Ref<AudioSource> source;  // sound tweens
  Channel channel = Channel::Position;
  Method method = Method::To;
  Motion motion = Motion::Lerp;
  bool local = false;
  uint8_t mask = 0;  // axes written: bit 0 x, 1 y, 2 z (sound: 0 volume, 1 pitch)
  Vec3 given;        // the request's values on the masked axes, 0 elsewhere
  Vec3 from, to;     // the ends (Punch, Shake: the start value and the amount)
  bool begun = false;
  bool resolved = false;  // ends known already (From)
  // An ended record stays in tweens_ until Advance erases it, so code that walks the list has to
  // skip it.
  bool ended = false;
  double elapsed = 0;  // negative while the delay runs
  float duration = 1;
  EaseKind ease = tween::kDefaultEase;
  LoopKind loop = LoopKind::none;
  uint64_t frame = 0;  // the frame of the request
  // Paths: the curve's points (the first is the start, filled in at Begin)
  // and the arc length at each sample.
  std::vector<Vec3> points;
  // Entry k belongs to sample k % kCurveSamples of segment k / kCurveSamples. Two segments give 33
  // entries, and entry 16 is the distance to the first requested point.
  std::vector<float> lengths;
  bool orient = false;
  // Stab.
  AudioClipPtr clip;
  float volume = 1, pitch = 1;
};

// ---- Reading and writing the animated value -------------------------------

static Vec3 ReadValue(Channel channel, bool local, GameObject& g, const AudioSource* source) {
  Transform& t = g.transform();
  switch (channel) {
    case Channel::Position:
      return local ? t.localPosition : t.position();
    case Channel::Rotation:
      return local ? t.localEulerAngles() : t.eulerAngles();
    case Channel::Scale:
      return t.localScale;
    case Channel::Audio:
      // Volume travels as x and pitch as y, so sound shares the vector arithmetic of the other
      // channels.
      return source ? Vec3{source->volume, source->pitch, 0} : Vec3{};
    case Channel::Stab:
      break;
  }
  return {};
}

static void WriteValue(Channel channel, bool local, uint8_t mask, GameObject& g, AudioSource* source,
                       Vec3 v) {
  Transform& t = g.transform();
  switch (channel) {
    case Channel::Position:
      // Merging with the live value, not the start value, leaves the axes outside the mask free
      // for other code to move during the tween.
      if (local)
        t.localPosition = Merge(t.localPosition, v, mask);
      else
        t.SetPosition(Merge(t.position(), v, mask));
      break;
    case Channel::Rotation:
      // The mask plays no part here: a rotation is rebuilt from all three angles, so v must be a
      // complete triple, with the axes not asked for at their start angle.
      if (local)
        t.localRotation = Quat::Euler(v);
      else
        t.SetRotation(Quat::Euler(v));
      break;
    case Channel::Scale:
      t.localScale = Merge(t.localScale, v, mask);
      break;
    case Channel::Audio:
      if (!source) break;
      if (mask & 1) source->volume = v.x;
      if (mask & 2) source->pitch = v.y;
      break;
    case Channel::Stab:
      break;
  }
}

// ---- The service ------------------------------------------------------------

Tweener& Tweener::Install(Engine& engine) {
  if (Tweener* existing = engine.Service<Tweener>()) return *existing;
  auto tweener = std::make_shared<Tweener>(engine);
  // Taken before the shared_ptr is moved away. The Late system keeps this bare pointer, so the
  // service has to live as long as that system runs.
  Tweener* raw = tweener.get();
  engine.Provide<Tweener>(std::move(tweener));
  engine.AddSystem(Phase::Late, [raw] { raw->Advance(); });
  return *raw;
}

Tweener::Tweener(Engine& engine) : engine_(engine) {}
// Defined here because destroying tweens_ needs the complete Tween type, which the header only
// declares.
Tweener::~Tweener() = default;

void Tweener::LogOnce(std::string line) {
  // Keeps the set bounded. After it is cleared, a line logged earlier can be written once more.
  if (logged_.size() >= 4096) logged_.clear();
  if (logged_.insert(line).second) engine_.log().Write(line);
}

bool Tweener::Run(std::string_view op, GameObject& target, const TweenArgs& args) {
  const tween::OpInfo* info = tween::FindOp(op);
  // Built before info is tested, because the request object is also what reports the unknown
  // operation.
  tween::Request r(op, info, target, args, [this](std::string line) { LogOnce(std::move(line)); });
  if (!info) {
    r.Problem("unknown operation");
    return false;
  }
  switch (info->channel) {
    case Channel::Stab:
      return RunStab(r);
    case Channel::Audio:
      return RunAudio(r);
    default:
      break;
  }
  if (info->channel == Channel::Position && info->method == Method::To && args.Has("path")) {
    std::vector<Vec3> points;
    if (!r.PathPoints([this](std::string_view name) { return Path(name); }, points)) return false;
    return RunPath(r, points);
  }
  return RunTransform(r);
}

void Tweener::Replace(const GameObject& target, int channel) {
  // Only sets the flag, since erasing here would upset a loop in Advance that is still walking the
  // list. Callers push the new tween after this call; in the other order it would end itself.
  for (auto& tw : tweens_)
    if (!tw->ended && static_cast<int>(tw->channel) == channel && tw->target == &target) tw->ended = true;
}

bool Tweener::RunTransform(tween::Request& r) {
  const Channel channel = r.info->channel;
  const Method method = r.info->method;
  const bool absolute = method == Method::To || method == Method::From || method == Method::Update;
  std::string_view vectorKey = !absolute                      ? "amount"
                               : channel == Channel::Position ? "position"
                               : channel == Channel::Scale    ? "scale"
                                                              : "rotation";
  Vec3 given;
  uint8_t mask = 0;
  if (!r.Axes(vectorKey, given, mask)) return false;
  const bool local = channel != Channel::Scale && r.Flag("islocal", false);
  GameObject& g = r.target;

  if (method == Method::Update) {
    const float smoothing = r.Seconds("time", 1.0f);
    const float dt = engine_.time().deltaTime();
    // Each call leaves exp(-3 * dt / smoothing) of the distance, so the result after a given time
    // does not depend on the frame rate. With time 1 and dt 0.02, f is about 0.058; calls adding
    // up to one second leave about 5%. A time of 0 jumps straight to the goal.
    const float f = smoothing > 0 ? 1 - std::exp(-3 * dt / smoothing) : 1.0f;
    if (channel == Channel::Rotation) {
      Transform& t = g.transform();
      Quat now = local ? t.localRotation : t.rotation();
      // Angles not given are filled from the current rotation, so the goal is a full orientation.
      // Normalizing the blend keeps rounding from building up, as each result is the next call's
      // start.
      Quat goal = Quat::Euler(Merge(now.ToEuler(), given, mask));
      Quat next = Quat::Slerp(now, goal, f).Normalized();
      if (local)
        t.localRotation = next;
      else
        t.SetRotation(next);
    } else {
      Vec3 now = ReadValue(channel, local, g, nullptr);
      WriteValue(channel, local, mask, g, nullptr, now + (Merge(now, given, mask) - now) * f);
    }
    return true;
  }

  auto tw = NewTween(r);
  tw->local = local;
  tw->mask = mask;
  // The zeros outside the mask matter: Punch, Shake and MoveBy use all three components, and an
  // axis not asked for must add nothing.
  tw->given = Merge(Vec3{}, given, mask);
  tw->motion = method == Method::Punch   ? Motion::Punch
               : method == Method::Shake ? Motion::Shake
                                         : Motion::Lerp;
  // The jump happens now even if a delay is pending, so both ends are fixed here and `resolved`
  // stops Begin from reading the displaced value as the start.
  if (method == Method::From) {
    Vec3 now = ReadValue(channel, local, g, nullptr);
    tw->from = Merge(now, given, mask);
    tw->to = now;
    // The end is restated relative to the start so that plain interpolation goes the short way:
    // from 350 back to 10 becomes 350 to 370.
    if (channel == Channel::Rotation) {
      for (int i = 0; i < 3; ++i)
        Axis(tw->to, i) = Axis(tw->from, i) + ShortTurn(Axis(tw->from, i), Axis(now, i));
      tw->mask = kAllAxes;
    }
    tw->resolved = true;
    WriteValue(channel, local, tw->mask, g, nullptr, tw->from);
  }
  Replace(g, static_cast<int>(channel));
  if (tw->elapsed >= 0) Begin(*tw);
  tweens_.push_back(std::move(tw));
  return true;
}

// Needs at least one point: Apply computes segments - 1 in an unsigned type, so there must be a
// segment. The points are copied, so a later AddPath of the same name does not disturb a running
// tween.
bool Tweener::RunPath(tween::Request& r, const std::vector<Vec3>& points) {
  auto tw = NewTween(r);
  tw->motion = Motion::Path;
  tw->local = r.Flag("islocal", false);
  tw->orient = r.Flag("orienttopath", false);
  tw->mask = kAllAxes;
  tw->points.reserve(points.size() + 1);
  tw->points.push_back({});  // the start, read at Begin
  tw->points.insert(tw->points.end(), points.begin(), points.end());
  Replace(r.target, static_cast<int>(Channel::Position));
  if (tw->elapsed >= 0) Begin(*tw);
  tweens_.push_back(std::move(tw));
  return true;
}

bool Tweener::RunStab(tween::Request& r) {
  AudioClipLibrary* library = engine_.Service<AudioClipLibrary>();
  AudioClipPtr clip = r.Clip(library);
  if (!clip) return false;
  auto tw = NewTween(r);
  tw->motion = Motion::Stab;
  tw->clip = std::move(clip);
  tw->volume = r.Number("volume").value_or(1.0f);
  tw->pitch = r.Number("pitch").value_or(1.0f);
  // Without a delay the record never enters tweens_ and is freed on return. A delayed one waits in
  // the list and plays when Advance calls Begin.
  if (tw->elapsed >= 0) {
    Begin(*tw);  // plays it now
    return true;
  }
  tweens_.push_back(std::move(tw));
  return true;
}

bool Tweener::RunAudio(tween::Request& r) {
  AudioSource* source = r.target.GetComponent<AudioSource>();
  if (!source) {
    r.Problem("the object has no AudioSource");
    return false;
  }
  Vec3 given;
  uint8_t mask = 0;
  if (!r.Sound(given, mask)) return false;
  const Method method = r.info->method;
  Vec3 now{source->volume, source->pitch, 0};
  // The same exponential step as in RunTransform, applied to volume and pitch.
  if (method == Method::Update) {
    const float smoothing = r.Seconds("time", 1.0f);
    const float f = smoothing > 0 ? 1 - std::exp(-3 * engine_.time().deltaTime() / smoothing) : 1.0f;
    WriteValue(Channel::Audio, false, mask, r.target, source, now + (Merge(now, given, mask) - now) * f);
    return true;
  }
  auto tw = NewTween(r);
  tw->source = source;
  tw->mask = mask;
  tw->given = given;
  // As with transforms, the source jumps at once and the ends are settled before any delay runs.
  if (method == Method::From) {
    tw->from = Merge(now, given, mask);
    tw->to = now;
    tw->resolved = true;
    WriteValue(Channel::Audio, false, mask, r.target, source, tw->from);
  }
  Replace(r.target, static_cast<int>(Channel::Audio));
  if (tw->elapsed >= 0) Begin(*tw);
  tweens_.push_back(std::move(tw));
  return true;
}

// A tween of the request's kind with its timing read.
std::unique_ptr<Tweener::Tween> Tweener::NewTween(const tween::Request& r) const {
  auto tw = std::make_unique<Tweener::Tween>();
  tw->target = &r.target;
  tw->channel = r.info->channel;
  tw->method = r.info->method;
  const tween::Timing timing = r.ReadTiming();
  // One clock serves delay and animation: it starts at minus the delay and the tween begins at
  // zero. No delay gives -0.0, which still passes the callers' >= 0 test.
  tw->elapsed = -static_cast<double>(timing.delay);
  tw->frame = engine_.time().frameCount();
  tw->duration = timing.duration;
  tw->ease = timing.ease;
  tw->loop = timing.loop;
  return tw;
}

// Reads the start value and works out the ends, once the delay has passed.
void Tweener::Begin(Tween& tw) {
  tw.begun = true;
  GameObject* g = tw.target.Get();
  if (!g) {
    tw.ended = true;
    return;
  }
  if (tw.motion == Motion::Stab) {
    // Set first, so Advance goes on to the next tween instead of calling Apply. Nothing here
    // restores the source's volume and pitch after the sound.
    tw.ended = true;
    auto* source = g->GetComponent<AudioSource>();
    if (!source) {
      source = g->AddComponent<AudioSource>();
      source->playOnAwake = false;
    }
    source->volume = tw.volume;
    source->pitch = tw.pitch;
    source->PlayOneShot(tw.clip, 1.0f);
    return;
  }
  // From has already stored its ends and its mask.
  if (tw.resolved) return;
  const Vec3 now = ReadValue(tw.channel, tw.local, *g, tw.source.Get());
  tw.from = now;
  switch (tw.motion) {
    case Motion::Punch:
    case Motion::Shake:
      tw.to = tw.given;
      break;
    case Motion::Path: {
      tw.points[0] = now;
      const size_t segments = tw.points.size() - 1;
      tw.lengths.assign(segments * kCurveSamples + 1, 0.0f);
      Vec3 prev = now;
      for (size_t k = 1; k < tw.lengths.size(); ++k) {
        // The k - 1 puts a shared point at the end of the earlier segment: k = 16 is segment 0 at
        // u = 1, and k = 17 is segment 1 at u = 1/16.
        size_t seg = (k - 1) / kCurveSamples;
        float u = static_cast<float>(k - seg * kCurveSamples) / kCurveSamples;
        const Vec3& p1 = tw.points[seg];
        const Vec3& p2 = tw.points[seg + 1];
        // The curve has no neighbour beyond its ends, so the first and last points stand in for
        // the missing ones. Apply must choose them the same way, or the lengths would describe
        // another curve.
        const Vec3& p0 = tw.points[seg > 0 ? seg - 1 : 0];
        const Vec3& p3 = tw.points[std::min(seg + 2, segments)];
        Vec3 p = CatmullRom(p0, p1, p2, p3, u);
        tw.lengths[k] = tw.lengths[k - 1] + Distance(prev, p);
        prev = p;
      }
      break;
    }
    case Motion::Lerp:
      // Axes outside the mask keep equal ends and so stay still.
      tw.to = now;
      for (int i = 0; i < 3; ++i) {
        if (!(tw.mask & (1 << i))) continue;
        const float v = Axis(tw.given, i), cur = Axis(now, i);
        float& end = Axis(tw.to, i);
        switch (tw.method) {
          case Method::To:
            end = tw.channel == Channel::Rotation ? cur + ShortTurn(cur, v) : v;
            break;
          case Method::Add:
            end = cur + v;
            break;
          case Method::By:
            // A scale of 3 by 2 ends at 6, and a rotation by 0.5 adds 180 degrees without being
            // shortened. Position stays at cur here and is worked out after the loop.
            end = tw.channel == Channel::Scale      ? cur * v
                  : tw.channel == Channel::Rotation ? cur + v * 360
                                                    : cur;
            break;
          default:
            break;
        }
      }
      // The offset is in the object's own axes, so one component can move several position axes,
      // hence the full mask. An offset of 2 along z on an object turned 90 degrees about y moves
      // it along x. The rotation is read once; turning later does not bend the move.
      if (tw.channel == Channel::Position && tw.method == Method::By) {
        Transform& t = g->transform();
        tw.to = now + (tw.local ? t.localRotation : t.rotation()) * tw.given;
        tw.mask = kAllAxes;
      }
      break;
    case Motion::Stab:
      break;
  }
  if (tw.channel == Channel::Rotation) tw.mask = kAllAxes;
}

// Puts the tween's value at `t` (0..1 of its time) on its object.
void Tweener::Apply(Tween& tw, float t) {
  // Not tested for null: the caller must have checked the target during this step, as Advance
  // does.
  GameObject& g = *tw.target.Get();
  Vec3 v;
  switch (tw.motion) {
    case Motion::Lerp:
      v = Lerp(tw.from, tw.to, Ease(tw.ease, t));
      break;
    case Motion::Punch:
      // `to` holds an amount here, not an end value, and the requested ease is not used.
      v = tw.from + tw.to * Ease(EaseKind::punch, t);
      break;
    case Motion::Shake:
      v = tw.from;
      // At t = 1 the start value is written exactly and no random number is drawn. Before that,
      // each step jitters around `from`, so offsets never add up: an amount of 2 at t = 0.25
      // allows up to 1.5 either way.
      if (t < 1) {
        Random& random = engine_.random();
        for (int i = 0; i < 3; ++i) {
          if (!(tw.mask & (1 << i))) continue;
          const float m = std::fabs(Axis(tw.to, i)) * (1 - t);
          Axis(v, i) += random.Range(-m, m);
        }
      }
      break;
    case Motion::Path: {
      const float total = tw.lengths.back();
      // Clamped because an ease may overshoot 0..1, while the table covers only the curve itself.
      const float want = Clamp01(Ease(tw.ease, t)) * total;
      // Finds the last sample not beyond `want` and interpolates to the next, turning distance
      // into curve position for an even speed. With lengths 0, 1, 3 and want 2, k is 1 and s is
      // 1.5.
      auto it = std::upper_bound(tw.lengths.begin(), tw.lengths.end(), want);
      size_t k = it == tw.lengths.begin() ? 0 : static_cast<size_t>(it - tw.lengths.begin()) - 1;
      const size_t last = tw.lengths.size() - 1;
      float s = static_cast<float>(last);
      if (k < last) {
        const float span = tw.lengths[k + 1] - tw.lengths[k];
        s = static_cast<float>(k) + (span > 0 ? (want - tw.lengths[k]) / span : 0.0f);
      }
      s /= kCurveSamples;  // in segments
      const size_t segments = tw.points.size() - 1;
      // The end of the path belongs to the last segment: with two segments s reaches 2, which
      // gives seg 1 and u = 1.
      size_t seg = std::min(static_cast<size_t>(s), segments - 1);
      const float u = s - static_cast<float>(seg);
      const Vec3& p0 = tw.points[seg > 0 ? seg - 1 : 0];
      const Vec3& p1 = tw.points[seg];
      const Vec3& p2 = tw.points[seg + 1];
      const Vec3& p3 = tw.points[std::min(seg + 2, segments)];
      v = total > 0 ? CatmullRom(p0, p1, p2, p3, u) : tw.points.back();
      if (tw.orient) {
        Vec3 dir = CatmullRomTangent(p0, p1, p2, p3, u);
        // Where points coincide the tangent can vanish and gives no direction, so the object keeps
        // its facing.
        if (dir.Length() > 1e-6f) {
          Quat facing = Quat::LookRotation(dir);
          if (tw.local)
            g.transform().localRotation = facing;
          else
            g.transform().SetRotation(facing);
        }
      }
      break;
    }
    case Motion::Stab:
      return;
  }
  WriteValue(tw.channel, tw.local, tw.mask, g, tw.source.Get(), v);
}

void Tweener::Advance() {
  const uint64_t frame = engine_.time().frameCount();
  const double dt = engine_.time().deltaTime();
  for (size_t i = 0; i < tweens_.size(); ++i) {
    // The record is held by pointer, so this reference stays good even if a tween is pushed, and
    // the vector grows, during the loop.
    Tween& tw = *tweens_[i];
    if (tw.ended) continue;
    GameObject* g = tw.target.Get();
    if (!g || (tw.channel == Channel::Audio && !tw.source.Get())) {
      tw.ended = true;
      continue;
    }
    // An inactive object stops the clock entirely, the delay included.
    if (tw.frame == frame || !g->activeInHierarchy()) continue;
    tw.elapsed += dt;
    if (!tw.begun) {
      // Time past the delay is kept: with a delay of 0.5 and steps of 0.2, the third step starts
      // the tween 0.1 seconds in.
      if (tw.elapsed < 0) continue;
      Begin(tw);
      if (tw.ended) continue;
    }
    // These defaults stand when the duration is 0: the end value is written once and the tween
    // ends, even if it was asked to loop.
    float t = 1;
    bool done = true;
    if (tw.duration > 0) {
      const double phase = tw.elapsed / tw.duration;
      switch (tw.loop) {
        case LoopKind::none:
          done = phase >= 1;
          t = static_cast<float>(std::min(phase, 1.0));
          break;
        case LoopKind::loop:
          done = false;
          // Only the fraction counts, so phase 2.25 gives 0.25 and a phase of exactly 1 is back at
          // the start.
          t = static_cast<float>(phase - std::floor(phase));
          break;
        case LoopKind::pingPong: {
          done = false;
          const double n = std::floor(phase);
          const float f = static_cast<float>(phase - n);
          // Odd passes run backwards: phase 1.25 gives 0.75, and phase 2.25 gives 0.25.
          t = std::fmod(n, 2.0) != 0 ? 1 - f : f;
          break;
        }
      }
    }
    Apply(tw, t);
    if (done) tw.ended = true;
  }
  std::erase_if(tweens_, [](const std::unique_ptr<Tween>& tw) { return tw->ended; });
}

// Ended tweens are dropped at the end of the next step, so stopping is safe
// from anywhere, a step of this service included.
void Tweener::Stop(const GameObject& target) {
  for (auto& tw : tweens_)
    if (tw->target == &target) tw->ended = true;
}

void Tweener::StopAll() {
  for (auto& tw : tweens_) tw->ended = true;
}

size_t Tweener::count() const {
  return static_cast<size_t>(std::count_if(tweens_.begin(), tweens_.end(),
                                           [](const std::unique_ptr<Tween>& tw) { return !tw->ended; }));
}

size_t Tweener::CountOn(const GameObject& target) const {
  return static_cast<size_t>(std::count_if(
      tweens_.begin(), tweens_.end(),
      [&target](const std::unique_ptr<Tween>& tw) { return !tw->ended && tw->target == &target; }));
}

// ---- Paths ----------------------------------------------------------------

void Tweener::AddPath(std::string name, std::vector<Vec3> points) {
  std::string key = AsciiLower(name);
  for (auto& [n, p] : paths_)
    if (n == key) {
      // Keys are stored in lower case, so names differing only in case share one entry.
      p = std::move(points);
      return;
    }
  paths_.emplace_back(std::move(key), std::move(points));
}

std::vector<Vec3> Tweener::Path(std::string_view name) const {
  const std::string key = AsciiLower(name);
  // Paths added by code are searched first and hide a scene TweenPath of the same name.
  for (const auto& [n, p] : paths_)
    if (n == key) return p;
  for (Component* c : engine_.FindComponents(TweenPath::StaticType(), false)) {
    auto* path = static_cast<TweenPath*>(c);
    if (path->enabled() && AsciiLower(path->pathName) == key) return path->Points();
  }
  return {};
}

}  // namespace morva
