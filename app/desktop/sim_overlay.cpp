#include "app/desktop/sim_overlay.h"

namespace morva {

SimOverlay::SimOverlay(Engine& engine) : engine_(engine) { (void)engine_; }

void SimOverlay::Build(DrawList&, Vec2) {}

bool SimOverlay::HandlePointer(const PointerEvent&) { return false; }

}  // namespace morva
