#include "platform/scene/registry.h"

namespace morva {

// Component types of the advertising layer.
void RegisterAdsComponents(ComponentRegistry& registry) { (void)registry; }

}  // namespace morva
