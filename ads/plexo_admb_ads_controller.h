#pragma once
// The app's ad controller (first version: the gate runs every callback at
// once). The full controller replaces this file.
#include <functional>

#include "platform/core/behaviour.h"

namespace morva {

class PlexoAdmbAdsController : public Behaviour {
  MORVA_COMPONENT(PlexoAdmbAdsController, Behaviour)
 public:
  using Callback = std::function<void()>;
  // The kept controller of this engine, or null.
  static PlexoAdmbAdsController* instance(Engine& engine);
  // The ad gate: runs `callback` at most once, now or when an ad closes.
  void ShowInterstitialsAdsNEW(Callback callback);
};

}  // namespace morva
