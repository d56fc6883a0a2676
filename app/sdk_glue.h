#pragma once
// The simulated SDKs behind the SDK interfaces, and the driver's `sdk`
// command that steers them.
#include "platform/core/engine.h"
#include "platform/sdk/event_journal.h"

namespace morva {

// Provides the simulated ad networks and store-review prompt as the
// engine's SDK services. `simSettings` is the simulator settings file's
// content; `driverMode`: shown ads stay up until the driver closes them.
void InstallSdkSimulators(Engine& engine, const Json& simSettings, EventJournal& events, bool driverMode);

// `{"cmd":"sdk",...}`: the reply to send.
Json HandleSdkCommand(Engine& engine, const Json& cmd);

}  // namespace morva
