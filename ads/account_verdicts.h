#pragma once
// The account policer's verdicts as the ads-state check reads them: the
// kept policer (remote/) publishes its map here when it is created, so the
// ad layer reads `finalPolice` without including the remote layer that calls
// into it. One per engine (`engine.ClassWide<AccountVerdicts>()`).
#include <map>

#include "platform/core/behaviour.h"
#include "platform/core/object.h"

namespace morva {

struct AccountVerdicts {
  Ref<Behaviour> policer;                            // the kept policer; empty or gone: no verdicts
  const std::map<int, bool>* finalPolice = nullptr;  // its map (account position -> allowed)

  // The map while its policer lives, else null.
  const std::map<int, bool>* Live() const { return policer ? finalPolice : nullptr; }
};

}  // namespace morva
