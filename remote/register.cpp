#include "remote/register.h"

#include "platform/scene/registry.h"
#include "remote/admooo_policer.h"
#include "remote/some_elements_manager.h"

namespace morva {

void RegisterRemoteComponents(ComponentRegistry& registry) {
  registry.Add<AdmoooPolicer>();
  registry.Add<SomeElementsManager>();
}

}  // namespace morva
