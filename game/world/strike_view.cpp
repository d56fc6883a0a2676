/*
 * Stages the moment of the blow and words the loss. On enabling, the view component records the
 * striker and the starting poses of camera and body; each update then fades the flash and blends
 * from those poses toward her face. The title component picks its text on enabling. Both learn of
 * a strike by scanning the engine's Enemy components for one whose struck() is true.
 */
#include "game/world/strike_view.h"

#include <algorithm>
#include <cmath>

#include "game/world/enemy.h"
#include "platform/core/engine.h"
#include "platform/fps/mouse_look.h"
#include "platform/reflect/builder.h"
#include "platform/ui/graphic.h"

namespace morva {

namespace {

// The Morva whose attack has begun, or nullptr.
Enemy* Striker(const Engine& engine) {
  for (Component* c : engine.FindComponents(Enemy::StaticType(), false))
    if (static_cast<Enemy*>(c)->struck()) return static_cast<Enemy*>(c);
  return nullptr;
}

// Eases with zero slope at both ends: 0.25 gives 0.0625 * 2.5 = 0.15625. The clamp holds the
// result at 1 once the time has passed.
float Smooth(float t) {
  t = Clamp01(t);
  return t * t * (3 - 2 * t);
}

}  // namespace

// ---- StrikeView -------------------------------------------------------------

MORVA_DEFINE_COMPONENT(StrikeView)

void StrikeView::Describe(TypeBuilder<StrikeView>& t) {
  t.Field("view", &StrikeView::view)
      .Field("flash", &StrikeView::flash)
      .Field("flashSeconds", &StrikeView::flashSeconds)
      .Field("turnSeconds", &StrikeView::turnSeconds)
      .Field("faceHeight", &StrikeView::faceHeight)
      .Field("faceAhead", &StrikeView::faceAhead)
      .Field("standOff", &StrikeView::standOff);
}

void StrikeView::OnEnable() {
  elapsed_ = 0;
  if (auto* image = GetComponent<Image>()) image->color = flash;
  Enemy* enemy = Striker(engine());
  striker_ = enemy ? &enemy->gameObject() : nullptr;
  GameObject* cam = view.Get();
  GameObject* body = cam ? cam->parent() : nullptr;
  // Leaving here keeps the player's look enabled; the flash still fades, because Update does that
  // before it calls Turn.
  if (!enemy || !cam || !body) return;
  bodyFrom_ = body->transform().rotation();
  camFrom_ = cam->transform().localRotation;
  camAt_ = cam->transform().localPosition;
  if (auto* look = body->GetComponent<MouseLook>()) look->SetEnabled(false);
}

void StrikeView::Update() {
  elapsed_ += engine().time().deltaTime();
  // With flash.a 0.85 and 0.45 seconds, alpha is 0.425 at 0.225 s. The 0.01 floor keeps a zero
  // duration from dividing by zero.
  if (auto* image = GetComponent<Image>())
    image->color.a = flash.a * std::max(0.0f, 1 - elapsed_ / std::max(0.01f, flashSeconds));
  Turn(Smooth(elapsed_ / std::max(0.01f, turnSeconds)));
}

// The body turns about the vertical to face her, the camera tilts to her
// face and draws back to `standOff` from her: `t` of the way from where
// they were at the strike.
void StrikeView::Turn(float t) {
  GameObject* her = striker_.Get();
  GameObject* cam = view.Get();
  GameObject* body = cam ? cam->parent() : nullptr;
  if (!her || !body) return;
  const Vec3 feet = her->transform().position();
  // Starts from the position stored at the strike, not the current one, so the draw-back does not
  // pile up from frame to frame.
  Vec3 eye = body->transform().TransformPoint(camAt_);
  Vec3 away = eye - feet;
  away.y = 0;
  const float apart = away.Length();
  // At 0.55 apart with standOff 1.1 the offset doubles. Below 1e-4 there is no direction to draw
  // back along.
  if (apart > 1e-4f && apart < standOff) {
    const Vec3 back = feet + away * (standOff / apart);
    eye = eye + (Vec3{back.x, eye.y, back.z} - eye) * t;
  }
  cam->transform().SetPosition(eye);
  Vec3 across = her->transform().TransformPoint({0, faceHeight, faceAhead}) - eye;
  const float level = std::sqrt(across.x * across.x + across.z * across.z);
  // With the target straight above or below, the flattened direction has no heading to turn to.
  if (level < 1e-4f) return;
  const float pitch = std::atan2(across.y, level) * kRad2Deg;
  across.y = 0;
  body->transform().SetRotation(Quat::Slerp(bodyFrom_, Quat::LookRotation(across), t));
  cam->transform().localRotation = Quat::Slerp(camFrom_, Quat::Euler({-pitch, 0, 0}), t);
}

// ---- FailReason -------------------------------------------------------------

MORVA_DEFINE_COMPONENT(FailReason)

void FailReason::Describe(TypeBuilder<FailReason>& t) {
  t.Field("caught", &FailReason::caught)
      .Field("timeUp", &FailReason::timeUp)
      .Field("bar", &FailReason::bar)
      .Method("Reason", &FailReason::Reason);
}

std::string FailReason::Reason() {
  // Tested before the bar, so a strike wins even when the countdown is empty too.
  if (Striker(engine())) return caught;
  GameObject* b = bar.Get();
  if (!b) return "";
  const auto* fill = b->GetComponent<Image>();
  if (fill && fill->fillAmount == 0.0f) return timeUp;
  return "";
}

void FailReason::OnEnable() {
  const std::string reason = Reason();
  if (reason.empty()) return;
  if (auto* text = GetComponent<Text>()) text->text = reason;
}

}  // namespace morva
