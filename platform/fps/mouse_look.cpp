/*
 * Turns look input into two rotations each frame: yaw is added to the body's world rotation, while
 * pitch is summed in a separate angle from which the camera's local rotation is rebuilt. While
 * smoothing, both targets persist between frames, so the rotations can lag behind without losing
 * input. Update reads the starting pitch itself if Start has not done so.
 */
#include "platform/fps/mouse_look.h"

#include "platform/core/engine.h"

namespace morva {

MORVA_DEFINE_COMPONENT(MouseLook)

void MouseLook::Describe(TypeBuilder<MouseLook>& t) {
  t.Field("LookAxis", &MouseLook::LookAxis)
      .Field("cam", &MouseLook::cam)
      .Field("XSensitivity", &MouseLook::XSensitivity)
      .Field("YSensitivity", &MouseLook::YSensitivity)
      .Field("clampVerticalRotation", &MouseLook::clampVerticalRotation)
      .Field("MinimumX", &MouseLook::MinimumX)
      .Field("MaximumX", &MouseLook::MaximumX)
      .Field("smooth", &MouseLook::smooth)
      .Field("smoothTime", &MouseLook::smoothTime);
}

GameObject* MouseLook::camera() const {
  if (GameObject* c = cam.Get()) return c;
  return gameObject().GetChild(0);
}

void MouseLook::ReadPitch() {
  pitchRead_ = true;
  GameObject* c = camera();
  if (!c) return;
  float x = c->transform().localEulerAngles().x;  // [0, 360), positive looks down
  // Brings the angle into -180..180 so that the sign flip gives degrees up: 350 becomes -10, a
  // pitch of 10.
  if (x >= 180.0f) x -= 360.0f;
  pitch_ = -x;
}

void MouseLook::Start() { ReadPitch(); }

void MouseLook::Update() {
  if (!pitchRead_) ReadPitch();
  const float yaw = LookAxis.x * XSensitivity;
  const float tilt = LookAxis.y * YSensitivity;
  const float step = smooth ? Clamp01(smoothTime * engine().time().deltaTime()) : 1.0f;

  Transform& body = transform();
  // While smoothing, the target carries over from the last frame; rereading the partly turned body
  // would drop the rest of the turn.
  if (!smooth || !bodyTargetSet_) bodyTarget_ = body.rotation();
  bodyTargetSet_ = true;
  bodyTarget_ = (Quat::AngleAxis(yaw, Vec3::Up()) * bodyTarget_).Normalized();
  body.SetRotation(smooth ? Quat::Slerp(body.rotation(), bodyTarget_, step) : bodyTarget_);

  GameObject* c = camera();
  if (!c) {
    if (!warnedCamera_) {
      warnedCamera_ = true;
      Log("MouseLook " + gameObject().path() + ": no camera (cam unset and no child); only the body turns");
    }
    return;
  }
  pitch_ += tilt;
  if (clampVerticalRotation) pitch_ = Clamp(pitch_, MinimumX, MaximumX);
  const Quat target = Quat::Euler({-pitch_, 0, 0});
  Transform& ct = c->transform();
  ct.localRotation = smooth ? Quat::Slerp(ct.localRotation, target, step) : target;
}

}  // namespace morva
