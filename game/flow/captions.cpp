/*
 * Puts up text lines for sounds as they start. SoundCaption polls its audio source's start
 * counter; on a change it finds the listener and the sound's place, has flow::CaptionLine fill in
 * the words and passes the result to Captions::Show. Captions keeps entries with an expiry time,
 * and a change to the visible lines ends in Refresh, which rewrites the label and the box.
 * CaptionSetting stores the player's choice in a preference that Captions reads in Awake, so a new
 * choice takes effect with the next overlay to wake.
 */
#include "game/flow/captions.h"

#include <algorithm>
#include <cmath>

#include "game/flow/flow_support.h"
#include "game/flow/game_prefs.h"
#include "platform/anim/animation.h"
#include "platform/core/engine.h"
#include "platform/reflect/builder.h"

namespace morva {

namespace flow {

namespace {

// Bearing over the floor in degrees, 0 north (+z), 90 east (+x).
float CaptionBearing(Vec3 v) { return std::atan2(v.x, v.z) * kRad2Deg; }

float CaptionFloorLength(Vec3 v) { return std::sqrt(v.x * v.x + v.z * v.z); }

void CaptionReplace(std::string& text, const std::string& word, const std::string& with) {
  // The search resumes behind the inserted text, so a replacement containing the word itself
  // cannot loop forever.
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + with.size()))
    text.replace(at, word.size(), with);
}

}  // namespace

std::string CompassWord(Vec3 from, Vec3 to) {
  static const char* kPoints[] = {"north", "north-east", "east", "south-east",
                                  "south", "south-west", "west", "north-west"};
  const Vec3 d = to - from;
  // So short an offset has no usable bearing. Height is left out, so a sound straight overhead
  // ends here too.
  if (CaptionFloorLength(d) < 1e-3f) return "";
  // Bearings run from -180 to 180: adding 360 keeps the sum positive, and 22.5 centres each
  // 45-degree sector on its point. Bearing -90 gives 292.5 / 45 = 6.5, sector 6, west; bearing -10
  // gives 8.28, and the remainder brings sector 8 back to 0, north.
  const int sector = static_cast<int>(std::floor((CaptionBearing(d) + 360 + 22.5f) / 45)) % 8;
  return kPoints[sector];
}

std::string SideWord(Vec3 from, Vec3 forward, Vec3 to) {
  const Vec3 d = to - from;
  if (CaptionFloorLength(d) < 1e-3f || CaptionFloorLength(forward) < 1e-3f) return "nearby";
  // Two bearings can differ by up to 360, so the turn is brought back within 180 either way: a
  // sound at 170 for a listener facing -170 gives 340, then -20, which is ahead.
  float turn = CaptionBearing(d) - CaptionBearing(forward);
  while (turn > 180) turn -= 360;
  while (turn < -180) turn += 360;
  if (std::fabs(turn) <= 45) return "ahead";
  if (std::fabs(turn) >= 135) return "behind you";
  return turn > 0 ? "to your right" : "to your left";
}

std::string CaptionLine(const std::string& text, const Vec3* from, const Vec3* forward, const Vec3* to,
                        float nearDistance) {
  std::string where = "somewhere", dir, side;
  if (from && to) {
    dir = CompassWord(*from, *to);
    // Nearness changes only {where}; {dir} and {side} are still filled in for a close sound.
    const bool near = CaptionFloorLength(*to - *from) <= nearDistance;
    where = near || dir.empty() ? "nearby" : "somewhere to the " + dir;
    if (forward) side = SideWord(*from, *forward, *to);
  }
  std::string line = text;
  CaptionReplace(line, "{where}", where);
  CaptionReplace(line, "{dir}", dir);
  CaptionReplace(line, "{side}", side);
  return line;
}

}  // namespace flow

// ---- Captions ---------------------------------------------------------------

MORVA_DEFINE_COMPONENT(Captions)

void Captions::Describe(TypeBuilder<Captions>& t) {
  t.Field("box", &Captions::box)
      .Field("label", &Captions::label)
      .Field("holdSeconds", &Captions::holdSeconds)
      .Field("maxLines", &Captions::maxLines)
      .Method("shown", &Captions::ShownOperation)
      .Method("hushed", &Captions::HushedOperation);
}

void Captions::Awake() {
  shown_ = flow::GetPref(*this, flow::kPrefCaptionsOff) != 1;
  Refresh();
}

// Again once the fields are all set (an overlay made in code gets them
// after its creation step).
void Captions::Start() { Refresh(); }

void Captions::Show(const std::string& poster, const std::string& line) {
  if (!shown_ || hushed_ || line.empty()) return;
  // Real time: a caption reads the same while the game is frozen.
  const double until = engine().time().realtimeAsDouble() + std::max(0.1f, holdSeconds);
  auto same =
      std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.poster == poster; });
  if (same != entries_.end()) {
    if (same->line == line) {
      same->until = until;  // the same sound again: only kept up longer
      return;
    }
    // New text moves its poster to the end, while a repeated line keeps its place; the trim below
    // takes from the front.
    entries_.erase(same);
  }
  // With maxLines 2 and lines from A and B up, a first line from C pushes out A. The floor of 1
  // keeps the line just added even when maxLines is 0 or less.
  entries_.push_back({poster, line, until});
  while (static_cast<int>(entries_.size()) > std::max(1, maxLines)) entries_.erase(entries_.begin());
  Refresh();
}

void Captions::Hush(bool hushed) {
  hushed_ = hushed;
  // Unhushing has nothing to redraw: hushing emptied the entries and Show has added none since.
  if (!hushed_ || entries_.empty()) return;
  entries_.clear();
  Refresh();
}

void flow::HushCaptions(const Component& from, bool hushed) {
  // Every overlay, live or not yet woken: a dialog opened during the scene's
  // creation step comes before the overlay's own.
  for (Component* c : from.engine().FindComponents(Captions::StaticType()))
    static_cast<Captions*>(c)->Hush(hushed);
}

std::vector<std::string> Captions::lines() const {
  std::vector<std::string> out;
  for (const Entry& e : entries_) out.push_back(e.line);
  return out;
}

void Captions::Update() {
  const double now = engine().time().realtimeAsDouble();
  const size_t before = entries_.size();
  // A repeated line gets a later time without moving, so entries need not expire in list order and
  // the whole list is tested.
  std::erase_if(entries_, [now](const Entry& e) { return e.until <= now; });
  if (entries_.size() != before) Refresh();
}

// An unset label or box is skipped, so an overlay whose fields are not filled in yet can be
// refreshed.
void Captions::Refresh() {
  std::string text;
  for (const Entry& e : entries_) text += (text.empty() ? "" : "\n") + e.line;
  if (Text* l = label.Get()) l->text = text;
  if (GameObject* b = box.Get()) b->SetActive(!text.empty());
}

// ---- SoundCaption -------------------------------------------------------------

MORVA_DEFINE_COMPONENT(SoundCaption)

void SoundCaption::Describe(TypeBuilder<SoundCaption>& t) {
  t.Field("source", &SoundCaption::source)
      .Field("text", &SoundCaption::text)
      .Field("listener", &SoundCaption::listener)
      .Field("places", &SoundCaption::places)
      .Field("nearDistance", &SoundCaption::nearDistance);
}

AudioSource* SoundCaption::Source() {
  if (AudioSource* s = source.Get()) return s;
  return GetComponent<AudioSource>();
}

// Plays that came while this caption was off (its object inactive) are
// not told later.
void SoundCaption::OnEnable() {
  if (AudioSource* s = Source()) seen_ = s->starts();
}

// Null means the place is not known. When `places` is set but none of them is playing, the
// source's own object is not used in their stead.
const GameObject* SoundCaption::Place() {
  if (places.empty()) {
    AudioSource* s = Source();
    return s ? &s->gameObject() : nullptr;
  }
  for (const Ref<GameObject>& ref : places) {
    const GameObject* place = ref.Get();
    if (!place) continue;
    const auto* anim = place->GetComponent<Animation>();
    if (anim && anim->isPlaying()) return place;
  }
  return nullptr;
}

// A level starts many sounds a second (steps, her breath); walking the
// scene for the overlay on each start cost a sixth of a walking frame.
Captions* SoundCaption::Overlay() {
  Captions* overlay = overlay_.Get();
  // A failed search leaves the reference empty, so the next start searches again.
  if (!overlay || !overlay->gameObject().activeInHierarchy())
    overlay_ = overlay = engine().FindComponent<Captions>();
  return overlay;
}

void SoundCaption::Update() {
  AudioSource* s = Source();
  if (!s) {
    // Update comes back here while the source is missing; the flag keeps that to one log line.
    if (!warned_) {
      warned_ = true;
      Log("SoundCaption " + gameObject().path() + ": no AudioSource to caption");
    }
    return;
  }
  if (s->starts() == seen_) return;
  // Marked as seen before the overlay is looked up, so a start that finds none is dropped, not
  // told later. Several starts between two updates give one line.
  seen_ = s->starts();
  Captions* overlay = Overlay();
  if (!overlay) return;  // a scene without captions
  const GameObject* ear = listener.Get();
  const GameObject* place = Place();
  Vec3 from, forward, to;
  if (ear) from = ear->transform().position(), forward = ear->transform().forward();
  if (place) to = place->transform().position();
  // The object's path is the poster's name, so two SoundCaptions on one object share a line and
  // the later text replaces the earlier.
  overlay->Show(gameObject().path(), flow::CaptionLine(text, ear ? &from : nullptr, ear ? &forward : nullptr,
                                                       place ? &to : nullptr, nearDistance));
}

// ---- CaptionSetting -------------------------------------------------------------

MORVA_DEFINE_COMPONENT(CaptionSetting)

void CaptionSetting::Describe(TypeBuilder<CaptionSetting>& t) {
  t.Field("on", &CaptionSetting::on)
      .Field("off", &CaptionSetting::off)
      .Method("CaptionsOn", &CaptionSetting::CaptionsOn)
      .Method("CaptionsOff", &CaptionSetting::CaptionsOff);
}

void CaptionSetting::Start() { Mark(flow::GetPref(*this, flow::kPrefCaptionsOff) != 1); }

void CaptionSetting::CaptionsOn() {
  // The preference records captions being off, so turning them on writes 0, while Mark takes the
  // opposite sense.
  flow::SetPref(*this, flow::kPrefCaptionsOff, 0);
  Mark(true);
}

void CaptionSetting::CaptionsOff() {
  flow::SetPref(*this, flow::kPrefCaptionsOff, 1);
  Mark(false);
}

void CaptionSetting::Mark(bool captions) {
  // The two marks get opposite states; an unset one is skipped.
  if (GameObject* o = off.Get()) o->SetActive(!captions);
  if (GameObject* o = on.Get()) o->SetActive(captions);
}

}  // namespace morva
