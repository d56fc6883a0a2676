/*
 * Applies a remembered on/off state to a list of scene objects and refreshes it from one text
 * request. `Awake` claims the instance, settles the link and starts the request before it switches
 * the list. Launch and answer share the saved number and the same walk over the list, so a
 * recognised answer overrides what the launch applied.
 */
#include "remote/some_elements_manager.h"

#include "formats/deployment_settings.h"
#include "formats/switch_words.h"
#include "imports/imports.h"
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
  return ImportsOf(*this).prefs().GetInt(savedStateKey, 0);
}

void SomeElementsManager::SetManagerDiamondsRewardsButtonsState(int state) {
  ImportsOf(*this).prefs().SetInt(savedStateKey, state);
}

void SomeElementsManager::Awake() {
  KeepOneInstance(*this, engine().ClassWide<ElementsClassWide>().instance);
  PreferSceneLink(stateLink, ImportsOf(*this).deployment().elementsStateLink);
  StartRoutine(CheckStateRoutine());
  // The result is dropped here: a gap in the list at launch leaves the saved state alone, unlike
  // after an answer.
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
  HttpResult r = co_await FetchText(ImportsOf(*this), stateLink);
  if (r.networkError || r.httpError) {
    SetManagerDiamondsRewardsButtonsState(0);
    co_return;
  }
  lastStateText = r.body;
  const bool on = IsSwitchOn(lastStateText);
  if (!on && !IsSwitchOff(lastStateText)) co_return;
  SetManagerDiamondsRewardsButtonsState(on ? 1 : 0);
  // Comes after the save, so a gap turns a saved 1 back into 0. With the second of three slots
  // empty, the first element is switched, the third is not, and 0 is stored.
  if (!SwitchAll(on)) SetManagerDiamondsRewardsButtonsState(0);
}

}  // namespace morva
