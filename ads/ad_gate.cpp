/*
 * Takes a callback out of its holder before running it, so it cannot run twice.
 */
#include "ads/ad_gate.h"

namespace morva {

void RunOnce(AdGate::Callback& callback) {
  if (!callback) return;
  AdGate::Callback run = std::exchange(callback, nullptr);
  run();
}

void AdGate::RunHeld() {
  if (!held_) return;
  Callback run = std::exchange(held_, nullptr);
  executed_ = true;
  run();
}

}  // namespace morva
