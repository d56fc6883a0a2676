/*
 * Fetches a list of account links, asks each link for a yes or no, and starts the ads-state check
 * once the answers are in. Awake starts CheckAccsRoutine, which starts one CheckEachAccRoutine for
 * each piece and then ContinueTheProcess. They meet in accsLinks, whose size is the number of
 * answers expected, and finalPolice, whose size is the number received.
 */
#include "remote/admooo_policer.h"

#include "formats/deployment_settings.h"
#include "formats/switch_words.h"
#include "imports/imports.h"
#include "platform/core/engine.h"
#include "platform/core/keep_one_instance.h"
#include "platform/net/http.h"
#include "platform/reflect/builder.h"
#include "remote/plexo_admb_state_controller.h"

namespace morva {

namespace {

struct PolicerClassWide {
  Ref<AdmoooPolicer> instance;
  std::string mainAccsLink;
};

}  // namespace

MORVA_DEFINE_COMPONENT(AdmoooPolicer)

void AdmoooPolicer::Describe(TypeBuilder<AdmoooPolicer>& t) {
  t.Property("mainAccsLink", &Self::MainAccsLink, &Self::SetMainAccsLink)
      .Field("accsLinks", &Self::accsLinks)
      .Field("finalPolice", &Self::finalPolice);
}

AdmoooPolicer* AdmoooPolicer::instance(Engine& engine) {
  return engine.ClassWide<PolicerClassWide>().instance.Get();
}

std::string AdmoooPolicer::MainAccsLink() const {
  return engine().ClassWide<PolicerClassWide>().mainAccsLink;
}

void AdmoooPolicer::SetMainAccsLink(std::string link) {
  engine().ClassWide<PolicerClassWide>().mainAccsLink = std::move(link);
}

void AdmoooPolicer::Awake() {
  KeepOneInstance(*this, engine().ClassWide<PolicerClassWide>().instance);
  // Settles the class-wide link before the routine below reads it.
  PreferSceneLink(engine().ClassWide<PolicerClassWide>().mainAccsLink,
                  ImportsOf(*this).deployment().mainAccsLink);
  StartRoutine(CheckAccsRoutine());
}

Routine AdmoooPolicer::CheckAccsRoutine() {
  HttpResult r = co_await FetchText(ImportsOf(*this), MainAccsLink());
  if (r.networkError || r.httpError) {
    Log("ERROR: " + r.error);
    co_return;
  }
  try {
    int k = 0;
    for (std::string& piece : SplitAtSemicolons(r.body)) {
      // Copied here because the next statement moves piece away.
      accsLinks.push_back(piece);
      StartRoutine(CheckEachAccRoutine(++k, std::move(piece)));
    }
    // Started after the loop: while both containers are empty their sizes match, and the wait
    // would end at once.
    StartRoutine(ContinueTheProcess());
  } catch (...) {
    Log("ERROR!");
  }
}

Routine AdmoooPolicer::CheckEachAccRoutine(int index, std::string liianko) {
  HttpResult r = co_await FetchText(ImportsOf(*this), liianko);
  if (r.networkError || r.httpError) {
    Log("ERROR: " + r.error);
    co_return;
  }
  // An insert that refuses a key already there.
  if (!finalPolice.emplace(index, IsSwitchOn(r.body)).second) Log("ERROR!");
}

// A failed request adds no entry, so the sizes stay unequal and this waits on for as long as the
// routine lives.
Routine AdmoooPolicer::ContinueTheProcess() {
  while (finalPolice.size() != accsLinks.size()) co_await WaitSeconds(1.5f);
  if (auto* state = PlexoAdmbStateController::instance(engine()))
    state->StartTheWork();
  else
    Log("AdmoooPolicer: no ads-state checker; the ads are not started");
  co_await NextFrame();
}

}  // namespace morva
