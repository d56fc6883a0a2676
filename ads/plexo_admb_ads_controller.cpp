#include "ads/plexo_admb_ads_controller.h"

#include "platform/core/engine.h"
#include "platform/reflect/builder.h"

namespace morva {

namespace {
struct ClassWideValues {
  Ref<PlexoAdmbAdsController> instance;
};
}  // namespace

MORVA_DEFINE_COMPONENT(PlexoAdmbAdsController)

void PlexoAdmbAdsController::Describe(TypeBuilder<PlexoAdmbAdsController>& t) { (void)t; }

PlexoAdmbAdsController* PlexoAdmbAdsController::instance(Engine& engine) {
  return engine.ClassWide<ClassWideValues>().instance.Get();
}

void PlexoAdmbAdsController::ShowInterstitialsAdsNEW(Callback callback) {
  if (callback) callback();
}

}  // namespace morva
