/*
 * Enters the engine layer's component types into the registry the caller passes in, one Add per
 * type, and keeps no state of its own.
 */
#include "platform/register.h"

#include "platform/anim/animation.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/fps/mouse_look.h"
#include "platform/fps/rigidbody_first_person_controller.h"
#include "platform/physics/physics_world.h"
#include "platform/scene/registry.h"
#include "platform/tween/tween_path.h"
#include "platform/ui/button.h"
#include "platform/ui/content_frame.h"
#include "platform/ui/graphic.h"
#include "platform/ui/joystick.h"
#include "platform/ui/rect_transform.h"

namespace morva {

void RegisterPlatformComponents(ComponentRegistry& registry) {
  registry.Add<Animation>();
  registry.Add<Animator>();
  registry.Add<AudioSource>();
  registry.Add<Button>();
  registry.Add<ContentFrame>();
  registry.Add<Image>();
  registry.Add<Joystick>();
  registry.Add<MouseLook>();
  registry.Add<RigidbodyFirstPersonController>();
  registry.Add<RectTransform>();
  registry.Add<Text>();
  registry.Add<TweenPath>();
  // The physics types are added to the same registry by their own function, so this list does not
  // name them.
  RegisterPhysicsComponents(registry);
}

}  // namespace morva
