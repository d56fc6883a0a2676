/*
 * Supplies the out-of-line parts of two test behaviours: one appends each contact or trigger call
 * to a list shared through the engine, the other overwrites its rigidbody's horizontal velocity at
 * every fixed step.
 */
#include "tests/platform/physics/physics_test_support.h"

namespace morva::physics_test {

MORVA_DEFINE_COMPONENT(ContactRecorder)
void ContactRecorder::Describe(TypeBuilder<ContactRecorder>&) {}

void ContactRecorder::Note(const char* what, Collider& other) {
  engine().Service<Calls>()->lines.push_back(gameObject().name() + "." + what + ":" +
                                             other.gameObject().name());
  // Runs last, so the call is already listed if the callback causes further ones.
  if (onTriggerEnter && std::string_view(what) == "TriggerEnter") onTriggerEnter(other);
}

MORVA_DEFINE_COMPONENT(Walker)
void Walker::Describe(TypeBuilder<Walker>& t) { t.Field("walk", &Walker::walk); }

void Walker::FixedUpdate() {
  auto* body = GetComponent<Rigidbody>();
  // Passing back the current y keeps whatever gravity has built up.
  body->SetVelocity({walk.x, body->velocity().y, walk.z});
}

}  // namespace morva::physics_test
