/*
 * Fills one component registry from seven groups, platform and render first and world last, by
 * passing the same registry to each group's own register function; no state is kept here.
 */
#include "ads/register.h"
#include "app/game_app.h"
#include "engagement/register.h"
#include "game/flow/register.h"
#include "game/world/register.h"
#include "platform/register.h"
#include "platform/render/register.h"
#include "remote/register.h"

namespace morva {

void RegisterComponents(ComponentRegistry& registry) {
  RegisterPlatformComponents(registry);
  RegisterRenderComponents(registry);
  RegisterAdsComponents(registry);
  RegisterRemoteComponents(registry);
  RegisterFlowComponents(registry);
  RegisterEngagementComponents(registry);
  RegisterWorldComponents(registry);
}

}  // namespace morva
