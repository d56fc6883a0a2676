#include "app/sdk_glue.h"

namespace morva {

void InstallSdkSimulators(Engine& engine, const Json& simSettings, EventJournal& events, bool driverMode) {
  (void)engine;
  (void)simSettings;
  (void)events;
  (void)driverMode;
}

Json HandleSdkCommand(Engine& engine, const Json& cmd) {
  (void)engine;
  (void)cmd;
  return {{"ok", false}, {"error", "not available"}};
}

}  // namespace morva
