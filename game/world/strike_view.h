#pragma once
// What the player sees of Morva's blow, and what the level-failed dialog
// says about how the level was lost.
//
//   StrikeView  on a full-screen Image of the canvas, inactive until Morva's
//               first attack frame activates it (the Enemy's `strike`): the
//               image flashes `flash` and fades out over `flashSeconds`, and
//               the player's view turns to her face over `turnSeconds`
//               (the body's yaw, the camera's pitch), with the player's own
//               look (MouseLook) switched off so a drag cannot turn it away;
//               when she stands nearer than `standOff` (her walk presses her
//               against the player) the camera draws back along the line
//               from her, so her stooped face is seen and not stood in.
//               It runs on game time, so the view holds once the level fails
//               and time stands still; the hit and the failure come when
//               they always do (the Enemy's delayed calls).
//     { "type": "StrikeView", "fields": { "view": "/Player/PlayerCamera" } }
//
//   FailReason  on the level-failed dialog's title: when the dialog opens
//               it names the cause: `caught` when a Morva has struck, else
//               `timeUp` when the countdown `bar` (the ANimBAr's Image) has
//               run empty; otherwise (the player gave up, or a level failed
//               from outside) the title keeps the text the scene gives.
//     { "type": "FailReason", "fields": { "bar": "/Level4/RewardDialogue/Bar" } }
#include <string>

#include "platform/core/behaviour.h"

namespace morva {

class StrikeView : public Behaviour {
  MORVA_COMPONENT(StrikeView, Behaviour)
 public:
  Ref<GameObject> view;  // the player's camera, a child of the player's body
  Color flash{1.0f, 0.9f, 0.86f, 0.85f};
  float flashSeconds = 0.45f;
  float turnSeconds = 0.35f;
  // Where the view looks on her, in her own space: her face, over her feet
  // and ahead of them (she stoops towards the player).
  float faceHeight = 2.1f;
  float faceAhead = 0.45f;
  float standOff = 1.1f;  // the least distance, over the floor, from her feet to the view

 protected:
  void OnEnable() override;
  void Update() override;

 private:
  void Turn(float t);

  Ref<GameObject> striker_;
  Quat bodyFrom_, camFrom_;
  Vec3 camAt_;  // the camera's local position at the strike
  float elapsed_ = 0;
};

class FailReason : public Behaviour {
  MORVA_COMPONENT(FailReason, Behaviour)
 public:
  std::string caught = "Morva caught you";
  std::string timeUp = "Time ran out";
  Ref<GameObject> bar;  // the countdown bar (ANimBAr with its Image), if the level has one

  // The words for the way the level is lost now ("" when none is known).
  std::string Reason();

 protected:
  void OnEnable() override;
};

}  // namespace morva
