#pragma once
// AdmoooPolicer: once per launch, asks the remote switchboard which of the
// first ad network's publisher accounts are allowed, then starts the
// ads-state check.
//
// The main list (a GET of `mainAccsLink`) is split at ";"; piece k (from 1)
// is account k's status-file link, used as it stands (nothing trimmed; an
// empty piece is an account that cannot answer). All accounts are asked at
// once; account k is allowed when its whole body is "true", "True" or
// "TRUE". `finalPolice` (account position -> allowed) fills as the answers
// arrive, in any order. A watcher checks every 1.5 s of game time (first at
// once) and, when every account has answered, calls
// `PlexoAdmbStateController::StartTheWork()` once.
//
// A main list or status file that cannot be read logs "ERROR: " with the
// transport's text; that account (or, for the main list, every account)
// never answers, so the ads-state check does not start in that launch.
// Anything unexpected while splitting or recording logs "ERROR!".
//
// A long-lived controller: the first one is kept across scene loads; a
// later one's object is destroyed at the end of the frame, but its creation
// step still runs (its routine ends with the object).
//
// Scene fields: `mainAccsLink` (class-wide; default: the deployment's
// "mainAccsLink"; a link set in the scene wins). Read by the driver:
// `accsLinks`, `finalPolice` (an object keyed "1".."N").
#include <map>
#include <string>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/routine.h"

namespace morva {

class AdmoooPolicer : public Behaviour {
  MORVA_COMPONENT(AdmoooPolicer, Behaviour)
  using Self = AdmoooPolicer;

 public:
  // The publisher accounts, in the order of the main list's first three.
  enum class AccName { Pellarin = 0, Dovesk = 1, Ruthwen = 2 };

  // The kept policer (per engine), or null.
  static AdmoooPolicer* instance(Engine& engine);

  std::map<int, bool> finalPolice;

  Routine CheckAccsRoutine();
  Routine CheckEachAccRoutine(int index, std::string liianko);
  Routine ContinueTheProcess();

 protected:
  void Awake() override;

 private:
  std::string MainAccsLink() const;
  void SetMainAccsLink(std::string link);

  std::vector<std::string> accsLinks;
};

}  // namespace morva
