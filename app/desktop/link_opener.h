#pragma once
// Opening links on the desktop: an http or https link is handed to the
// desktop's opener (`xdg-open`) as one argument of an argument vector, never
// through a shell, and the opener runs on its own (the game does not wait;
// a thread reaps it when it ends, so it leaves no zombie). The opener's own
// output goes nowhere: when it fails, the game says so in one log line
// instead (xdg-open prints a line for each browser it looks for). The window
// loop hands the device's links to the opener through OpenLinksOnDesktop.
#include <functional>
#include <string>

#include "platform/core/log.h"

namespace morva {

class Device;
class Engine;

// Makes `device` open its links with xdg-open as well: whatever
// `Device::openUrl` did before (the application records each link in the
// SDK journal) still runs first, so the windowed game's journal holds every
// link as the headless game's does. An opener that fails is reported in
// `engine`'s log, from the main thread, in a later frame.
void OpenLinksOnDesktop(Device& device, Engine& engine);
// The same with another program in xdg-open's place.
void OpenLinksWith(Device& device, const std::string& program, Engine& engine);

// Called on the reaping thread with the one line that tells how an opener
// failed (never when it succeeded).
using OpenerReport = std::function<void(const std::string& line)>;

// The line for an opener that ended with `status` (as waitpid gives it), or
// empty when it succeeded. Exit code 3 is xdg-open's "no program found".
std::string OpenerFailure(const std::string& program, const std::string& url, int status);

// Opens `url` with `program` (found on PATH like a shell would, but started
// without one). Other schemes than http and https are refused, and an
// opener that cannot start is reported, with one log line each. True when
// the program started; `report` then hears of its failure, if any.
bool OpenWithProgram(const std::string& program, const std::string& url, Log& log, OpenerReport report = {});

}  // namespace morva
