#include "ads/plexo_admb_ads_controller.h"
#include "platform/scene/registry.h"

namespace morva {

// Component types of the advertising layer.
void RegisterAdsComponents(ComponentRegistry& registry) { registry.Add<PlexoAdmbAdsController>(); }

}  // namespace morva
