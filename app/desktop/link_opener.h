#pragma once
// Opening links on the desktop: an http or https link is handed to the
// desktop's opener (`xdg-open`) as one argument of an argument vector, never
// through a shell, and the opener runs on its own (the game does not wait;
// a thread reaps it when it ends, so it leaves no zombie). The window loop
// hands the device's links to OpenWithDesktop through OpenLinksOnDesktop.
#include <string>

#include "platform/core/log.h"

namespace morva {

class Device;

// Makes `device` open its links with xdg-open as well: whatever
// `Device::openUrl` did before (the application records each link in the
// SDK journal) still runs first, so the windowed game's journal holds every
// link as the headless game's does.
void OpenLinksOnDesktop(Device& device, Log& log);
// The same with another program in xdg-open's place.
void OpenLinksWith(Device& device, const std::string& program, Log& log);

// Opens `url` with xdg-open. Other schemes are refused, and an opener that
// cannot start is reported, with one log line each.
void OpenWithDesktop(const std::string& url, Log& log);

// The same with another program in xdg-open's place (found on PATH like a
// shell would, but started without one). True when the program started.
bool OpenWithProgram(const std::string& program, const std::string& url, Log& log);

}  // namespace morva
