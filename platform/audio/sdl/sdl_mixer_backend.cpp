#include "platform/audio/sdl/sdl_mixer_backend.h"

namespace morva {

bool InstallSdlMixerAudio(Engine& engine, const std::filesystem::path&) {
  engine.log().Write("Audio: no SDL_mixer backend in this build; sound is off");
  return false;
}

}  // namespace morva
