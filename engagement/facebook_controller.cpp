#include "engagement/facebook_controller.h"

#include <optional>

#include "platform/core/engine.h"
#include "platform/core/keep_one_instance.h"
#include "platform/reflect/builder.h"
#include "platform/sdk/analytics.h"
#include "platform/sdk/social.h"

namespace morva {

namespace {
// The class-wide sole instance; nothing outside this file reaches it.
struct FacebookClassWide {
  Ref<FacebookController> soleInstance;
};
}  // namespace

MORVA_DEFINE_COMPONENT(FacebookController)

void FacebookController::Describe(TypeBuilder<FacebookController>& t) {
  t.Method("OnInitComplete", &FacebookController::OnInitComplete)
      .Method("OnHideGame", &FacebookController::OnHideGame);
}

void FacebookController::Awake() {
  // A copy goes on with its enable and start steps all the same.
  KeepOneInstance(*this, engine().ClassWide<FacebookClassWide>().soleInstance);
}

void FacebookController::OnEnable() {
  auto* analytics = engine().Service<sdk::AnalyticsSdk>();
  if (!analytics) {
    Log("FacebookController: no analytics SDK; it is not initialised");
    return;
  }
  analytics->Initialize();
}

void FacebookController::Start() {
  auto* social = engine().Service<sdk::SocialSdk>();
  if (!social) {
    Log("FacebookController: no social SDK; it is not initialised");
    return;
  }
  if (social->IsInitialized()) {
    social->ActivateApp();
    return;
  }
  // The SDK keeps the callbacks for the whole run; they do nothing once
  // this controller is gone.
  Ref<FacebookController> self(this);
  social->Init(
      [self] {
        if (FacebookController* c = self.Get()) c->OnInitComplete();
      },
      [self](bool isGameShown) {
        if (FacebookController* c = self.Get()) c->OnHideGame(isGameShown);
      },
      std::nullopt);
}

void FacebookController::OnInitComplete() {
  auto* social = engine().Service<sdk::SocialSdk>();
  if (!social || !social->IsInitialized()) {
    Log(kInitFailedLine);
    return;
  }
  social->ActivateApp();
  social->LogAppEvent(kActivationEvent, std::nullopt,
                      {{kActivationParameter, sdk::AppEventValue(std::string(kActivationValue))}});
}

void FacebookController::OnHideGame(bool isGameShown) { engine().time().SetTimeScale(isGameShown ? 1.0f : 0.0f); }

}  // namespace morva
