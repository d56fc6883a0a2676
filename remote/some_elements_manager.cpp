#include "remote/some_elements_manager.h"

#include "formats/deployment_settings.h"
#include "formats/switch_words.h"
#include "platform/core/engine.h"
#include "platform/core/keep_one_instance.h"
#include "platform/net/http.h"
#include "platform/prefs/pref_store.h"
#include "platform/reflect/builder.h"

namespace morva {

namespace {

struct ElementsClassWide {
  Ref<SomeElementsManager> instance;
};

}  // namespace

MORVA_DEFINE_COMPONENT(SomeElementsManager)

void SomeElementsManager::Describe(TypeBuilder<SomeElementsManager>& t) {
  t.Field("stateLink", &Self::stateLink)
      .Field("elementsToManage", &Self::elementsToManage)
      .Field("lastStateText", &Self::lastStateText)
      .Field("savedStateKey", &Self::savedStateKey)
      .Property("ManagerDiamondsRewardsButtonsState", &Self::ManagerDiamondsRewardsButtonsState,
                &Self::SetManagerDiamondsRewardsButtonsState);
}

SomeElementsManager* SomeElementsManager::instance(Engine& engine) {
  return engine.ClassWide<ElementsClassWide>().instance.Get();
}

int SomeElementsManager::ManagerDiamondsRewardsButtonsState() const {
  const auto* prefs = engine().Service<PrefStore>();
  return prefs ? prefs->GetInt(savedStateKey, 0) : 0;
}

void SomeElementsManager::SetManagerDiamondsRewardsButtonsState(int state) {
  if (auto* prefs = engine().Service<PrefStore>()) prefs->SetInt(savedStateKey, state);
}

void SomeElementsManager::Awake() {
  KeepOneInstance(*this, engine().ClassWide<ElementsClassWide>().instance);
  // A link set in the scene wins over the deployment's.
  if (const auto* d = engine().Service<DeploymentSettings>(); d && stateLink.empty())
    stateLink = d->elementsStateLink;
  StartRoutine(CheckStateRoutine());
  SwitchAll(ManagerDiamondsRewardsButtonsState() != 0);
}

bool SomeElementsManager::SwitchAll(bool shown) {
  for (const Ref<GameObject>& element : elementsToManage) {
    GameObject* g = element.Get();
    if (!g) return false;
    g->SetActive(shown);
  }
  return true;
}

Routine SomeElementsManager::CheckStateRoutine() {
  HttpResult r = HttpResult::NoClient();
  if (Http* http = engine().Service<Http>()) r = co_await http->Get(stateLink);
  if (r.networkError || r.httpError) {
    SetManagerDiamondsRewardsButtonsState(0);
    co_return;
  }
  lastStateText = r.body;
  const bool on = IsSwitchOn(lastStateText);
  if (!on && !IsSwitchOff(lastStateText)) co_return;
  SetManagerDiamondsRewardsButtonsState(on ? 1 : 0);
  if (!SwitchAll(on)) SetManagerDiamondsRewardsButtonsState(0);
}

}  // namespace morva
