/*
 * Adds the rating, Facebook and more-games component types to the caller's registry, one Add call
 * per type, and keeps no state of its own.
 */
#include "engagement/register.h"

#include "engagement/facebook_controller.h"
#include "engagement/more_g_manager.h"
#include "engagement/panel_more_g_user.h"
#include "engagement/rating_controller_based_on_time.h"
#include "platform/scene/registry.h"

namespace morva {

void RegisterEngagementComponents(ComponentRegistry& registry) {
  registry.Add<RatingControllerBasedOnTime>();
  registry.Add<FacebookController>();
  registry.Add<MoreGManager>();
  registry.Add<PanelMoreGUser>();
}

}  // namespace morva
