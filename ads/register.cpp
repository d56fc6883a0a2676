/*
 * Adds the ad controller's component type to the registry handed in.
 */
#include "ads/register.h"

#include "ads/plexo_admb_ads_controller.h"
#include "platform/scene/registry.h"

namespace morva {

void RegisterAdsComponents(ComponentRegistry& registry) { registry.Add<PlexoAdmbAdsController>(); }

}  // namespace morva
