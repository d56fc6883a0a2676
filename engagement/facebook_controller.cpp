#include "engagement/facebook_controller.h"

#include <optional>

#include "imports/imports.h"
#include "platform/core/engine.h"
#include "platform/core/keep_one_instance.h"
#include "platform/reflect/builder.h"
#include "platform/sdk/analytics.h"
#include "platform/sdk/social.h"

namespace morva {

namespace {

constexpr const char* kFacebookController = "FacebookController";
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
  Imports& in = ImportsOf(*this);
  if (in.Lacks(*this, kFacebookController, Part::Analytics, "it is not initialised")) return;
  sdk::AnalyticsSdk* analytics = in.analytics();
  analytics->Initialize();
}

void FacebookController::Start() {
  Imports& in = ImportsOf(*this);
  if (in.Lacks(*this, kFacebookController, Part::Social, "it is not initialised")) return;
  sdk::SocialSdk* social = in.social();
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
  sdk::SocialSdk* social = ImportsOf(*this).social();
  if (!social || !social->IsInitialized()) {
    Log(kInitFailedLine);
    return;
  }
  social->ActivateApp();
  social->LogAppEvent(kActivationEvent, std::nullopt,
                      {{kActivationParameter, sdk::AppEventValue(std::string(kActivationValue))}});
}

void FacebookController::OnHideGame(bool isGameShown) {
  engine().time().SetTimeScale(isGameShown ? 1.0f : 0.0f);
}

}  // namespace morva
