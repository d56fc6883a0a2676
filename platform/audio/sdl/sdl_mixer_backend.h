#pragma once
// Sound through SDL_mixer on the desktop.
#include <filesystem>

#include "platform/core/engine.h"

namespace morva {

// Installs the SDL_mixer backend into the engine's AudioSystem, with the
// clips' files under `audioDir`. False, with one log line, when there is no
// audio device; the null backend then stays.
bool InstallSdlMixerAudio(Engine& engine, const std::filesystem::path& audioDir);

}  // namespace morva
