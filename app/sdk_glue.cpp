/*
 * Passes both calls straight on to the SDK simulators with their arguments unchanged; it keeps no
 * state itself.
 */
#include "app/sdk_glue.h"

#include "platform/sdk/sim/simulators.h"

namespace morva {

void InstallSdkSimulators(Engine& engine, const Json& simSettings, EventJournal& events, bool driverMode) {
  sdk::sim::Install(engine, simSettings, events, driverMode);
}

Json HandleSdkCommand(Engine& engine, const Json& cmd) { return sdk::sim::HandleCommand(engine, cmd); }

}  // namespace morva
