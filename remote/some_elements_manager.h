#pragma once
// SomeElementsManager: shows or hides the reward buttons by a remote switch,
// and remembers the last answer so the next launch starts in that state.
//
// At creation the saved state ("pref_rewards_btns_saved": 0 hidden, the
// default, anything else shown) is applied to `elementsToManage` at once,
// and one GET of `stateLink` goes out. A whole body of "true"/"True"/"TRUE"
// saves 1 and shows every element in list order; "false"/"False"/"FALSE"
// saves 0 and hides them; any other body changes nothing. A failed request
// saves 0 and leaves the elements as they are (they are hidden from the next
// launch on). An empty slot or a destroyed element stops the switching
// there and saves 0. One check per launch, no retry; nothing is logged.
//
// A long-lived controller: the first one is kept across scene loads; a later
// one (a scene carrying its own copy) still applies the saved state to its
// own scene's elements, then its object is destroyed at the end of the
// frame and its request with it.
//
// Scene fields: `stateLink` (default: the deployment's "elementsStateLink";
// a link set in the scene wins), `elementsToManage`. The property
// `ManagerDiamondsRewardsButtonsState` reads and writes the saved state.
#include <string>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/routine.h"

namespace morva {

class SomeElementsManager : public Behaviour {
  MORVA_COMPONENT(SomeElementsManager, Behaviour)
  using Self = SomeElementsManager;

 public:
  static constexpr const char* kSavedStateKey = "pref_rewards_btns_saved";

  // The kept manager (per engine), or null.
  static SomeElementsManager* instance(Engine& engine);

  std::string stateLink;
  std::vector<Ref<GameObject>> elementsToManage;

  int ManagerDiamondsRewardsButtonsState() const;
  void SetManagerDiamondsRewardsButtonsState(int state);

  Routine CheckStateRoutine();

 protected:
  void Awake() override;

 private:
  // Shows or hides every element in list order; false when a slot is empty
  // or its element is gone (the elements before it stay switched).
  bool SwitchAll(bool shown);

  std::string lastStateText;
  std::string savedStateKey = kSavedStateKey;
};

}  // namespace morva
