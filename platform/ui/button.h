#pragma once
// A button: what a tap on it does. Scene files bind its calls to public
// operations of components by name:
//   { "type": "Button", "fields": { "onClick": [
//       { "target": "/Canvas/Menu", "component": "MainMenu", "method": "onPlay" },
//       { "target": "/Canvas/Levels", "component": "LevelSelection",
//         "method": "LevelButtonClick", "args": [2] } ] } }
// Code adds listeners with AddListener. A click runs the bound calls in
// order, then the listeners; a call whose target is gone or has no such
// component or operation logs one line and the others still run. A click
// of a button whose own click is still running (a call that clicks the
// same button, directly or through other buttons) is refused with one log
// line, so buttons bound to click each other cannot recurse without end.
//
// Pointers press it through the PointerRouter: a tap (a down delivered to
// the button and the same pointer's up inside the button's rectangle)
// clicks it; a finger that slides off before lifting does not. The driver
// calls Click() directly.
#include <functional>
#include <string>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/reflect/builder.h"
#include "platform/ui/pointer_router.h"

namespace morva {

// One call a click makes. A target named by path whose object has gone is
// looked up again by that path when the button is clicked: a button bound
// to a long-lived controller ("/AdsController") reaches the kept one after
// the scene's own copy has removed itself.
struct ButtonCall {
  Ref<GameObject> target;
  std::string targetPath;  // the path the target was named by, if any
  std::string component;
  std::string method;
  Json args = Json::array();
};

template <>
struct ValueTraits<ButtonCall> {
  static const char* Name() { return "ButtonCall"; }
  static constexpr bool kIsReference = true;
  static Json ToJson(const ButtonCall& c);
  static bool FromJson(const Json& j, ButtonCall& out, const FieldContext& ctx);
};

class Button : public Behaviour, public PointerHandler {
  MORVA_COMPONENT(Button, Behaviour)
 public:
  bool interactable = true;
  std::vector<ButtonCall> onClick;

  // What a tap does: nothing unless the button is interactable and active
  // and enabled, and nothing but one log line while this button's own
  // click is still running.
  void Click();
  void AddListener(std::function<void()> listener);
  void RemoveAllListeners() { listeners_.clear(); }

  void OnPointerDown(const PointerEventData& e) override;
  void OnPointerUp(const PointerEventData& e) override;

 private:
  std::vector<std::function<void()>> listeners_;
  int pressCount_ = 0;     // pointers whose down this button received
  bool clicking_ = false;  // Click is running (its calls and listeners)
};

}  // namespace morva
