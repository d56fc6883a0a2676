/*
 * Adds the account policer, the ads-state checker and the element switcher to whichever registry
 * the caller passes in.
 */
#include "remote/register.h"

#include "platform/scene/registry.h"
#include "remote/admooo_policer.h"
#include "remote/plexo_admb_state_controller.h"
#include "remote/some_elements_manager.h"

namespace morva {

void RegisterRemoteComponents(ComponentRegistry& registry) {
  registry.Add<AdmoooPolicer>();
  registry.Add<PlexoAdmbStateController>();
  registry.Add<SomeElementsManager>();
}

}  // namespace morva
