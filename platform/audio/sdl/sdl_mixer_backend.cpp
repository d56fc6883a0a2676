/*
 * Plays the audio system's voices on SDL_mixer channels. Installing opens the device first and
 * swaps the backend in only once that has worked. Each voice started gets a chunk from a cache of
 * loaded and resampled sounds, then a free channel; voices_ maps a voice to its channel and
 * owners_ maps the channel back, and the two must change together. SDL_mixer frees a channel by
 * itself when a sound runs out, often before the audio system ends the voice, so a channel may
 * change owner while its old voice is still listed.
 */
#include "platform/audio/sdl/sdl_mixer_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/audio/audio_system.h"

namespace morva {

namespace {

// Without a sound card (/dev/snd) only a sound server can play, and the
// other drivers (ALSA, OSS, sndio, JACK) print screenfuls of their own errors
// while failing: offer SDL the servers that fail quietly, so a silent
// machine gets one line. A driver chosen with SDL_AUDIODRIVER is left alone.
void SkipCardDriversWithoutACard() {
  if (std::getenv("SDL_AUDIODRIVER") || std::filesystem::exists("/dev/snd")) return;
  std::string drivers;
  for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
    const std::string name = SDL_GetAudioDriver(i);
    if (name != "pipewire" && name != "pulseaudio") continue;
    drivers += (drivers.empty() ? "" : ",") + name;
  }
  if (drivers.empty()) drivers = "none";  // no driver of that name: SDL reports no device
  // The final 0 keeps a value that is already set. With both servers built into SDL the list
  // becomes their two names joined by a comma, which SDL tries in order.
  setenv("SDL_AUDIODRIVER", drivers.c_str(), 0);
}

}  // namespace

bool InstallSdlMixerAudio(Engine& engine, const std::filesystem::path& audioDir) {
  AudioSystem* system = engine.Service<AudioSystem>();
  if (!system) system = &AudioSystem::Install(engine);
  SkipCardDriversWithoutACard();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    engine.log().Write(std::string("Audio: no audio device (") + SDL_GetError() + "); the game stays silent");
    return false;
  }
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    engine.log().Write(std::string("Audio: cannot open the audio device (") + Mix_GetError() +
                       "); the game stays silent");
    // Undoes the SDL_InitSubSystem above, which SDL counts; the backend that would do it in its
    // destructor is not made on this path.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  // Asks for as many channels as the system has voices. The last argument hands the open device to
  // the backend, which closes it when destroyed.
  system->SetBackend(std::make_shared<SdlMixerBackend>(engine.log(), audioDir, system->maxVoices(), true));
  return true;
}

SdlMixerBackend::SdlMixerBackend(Log& log, std::filesystem::path audioDir, int channels, bool ownsDevice)
    : log_(log), audioDir_(std::move(audioDir)), ownsDevice_(ownsDevice) {
  channels = Mix_AllocateChannels(std::max(1, channels));
  // Sized by the count SDL_mixer really allocated, since owners_ is indexed by channel number; 0
  // marks a channel without an owner.
  owners_.assign(static_cast<size_t>(std::max(0, channels)), 0);
  int frequency = 0, outChannels = 0;
  Uint16 format = 0;
  // The device may have opened with another format than asked for. Resample needs 16-bit samples
  // in native byte order, so s16_ decides whether pitch is available.
  if (Mix_QuerySpec(&frequency, &format, &outChannels) != 0) {
    sampleChannels_ = std::max(1, outChannels);
    s16_ = format == AUDIO_S16SYS;
  }
}

SdlMixerBackend::~SdlMixerBackend() {
  // Channels are halted before their chunks are freed, and chunks are freed before the device
  // closes. For a resampled chunk Mix_FreeChunk leaves the sample memory alone, as that belongs to
  // the vector beside it and goes with clear().
  Mix_HaltChannel(-1);
  for (auto& [key, c] : chunks_) Mix_FreeChunk(c.chunk);
  chunks_.clear();
  if (ownsDevice_) {
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

float SdlMixerBackend::PitchStepOf(float pitch) {
  if (!std::isfinite(pitch) || pitch <= 0) return 1;
  // Rounding to whole steps bounds how many resampled copies of a sound the cache can hold, even
  // when a pitch slides smoothly.
  return std::round(Clamp(pitch, kMinPitch, kMaxPitch) / kPitchStep) * kPitchStep;
}

std::vector<int16_t> SdlMixerBackend::Resample(const int16_t* samples, size_t frames, int channels,
                                               float pitch) {
  const size_t ch = static_cast<size_t>(std::max(1, channels));
  if (frames == 0) return {};
  // Pitch must be over 0, which PitchStepOf ensures for StartVoice. 100 frames give 50 at pitch 2
  // and 200 at pitch 0.5; a very short sound still gives one frame.
  const size_t outFrames = std::max<size_t>(1, static_cast<size_t>(static_cast<double>(frames) / pitch));
  std::vector<int16_t> out(outFrames * ch);
  for (size_t i = 0; i < outFrames; ++i) {
    const double at = static_cast<double>(i) * pitch;
    // Blends the two input frames around the read position: at pitch 0.5, output frame 3 reads at
    // 1.5, half of frame 1 and half of frame 2. At the end both indexes stop at the last frame, so
    // nothing is read past it.
    const size_t a = std::min(frames - 1, static_cast<size_t>(at));
    const size_t b = std::min(frames - 1, a + 1);
    const double t = at - static_cast<double>(a);
    for (size_t c = 0; c < ch; ++c) {
      const double v = samples[a * ch + c] * (1 - t) + samples[b * ch + c] * t;
      out[i * ch + c] = static_cast<int16_t>(std::lround(v));
    }
  }
  return out;
}

Mix_Chunk* SdlMixerBackend::ChunkFor(const AudioClip& clip, float pitch) {
  if (clip.file.empty()) {
    if (warned_.insert("clip:" + clip.name).second)
      log_.Write("Audio: clip " + clip.name + " has no sound file; it stays silent");
    return nullptr;
  }
  // Step 0 is the key of the sound as loaded, from which the pitched copies are made. A failed
  // load is not cached, so a later start tries the file again, but it is logged once.
  auto base = chunks_.find({clip.file, 0});
  if (base == chunks_.end()) {
    const std::filesystem::path path = audioDir_ / clip.file;
    Mix_Chunk* chunk = Mix_LoadWAV(path.string().c_str());
    if (!chunk) {
      if (warned_.insert(clip.file).second)
        log_.Write("Audio: cannot read " + path.string() + " (" + Mix_GetError() + "); " + clip.name +
                   " stays silent");
      return nullptr;
    }
    base = chunks_.emplace(std::make_pair(clip.file, 0), Chunk{chunk, {}}).first;
  }
  // The key is a whole number of steps because floats that should be equal may differ in their
  // last bits.
  const int steps = static_cast<int>(std::lround(pitch / kPitchStep));
  if (steps == static_cast<int>(std::lround(1 / kPitchStep))) return base->second.chunk;
  if (!s16_) {
    if (warned_.insert("pitch").second)
      log_.Write("Audio: the device's sample format has no pitch; clips play at 1");
    return base->second.chunk;
  }
  auto pitched = chunks_.find({clip.file, steps});
  if (pitched == chunks_.end()) {
    const Mix_Chunk* b = base->second.chunk;
    // alen counts bytes: 400 bytes of stereo 16-bit sound are 400 / (2 x 2) = 100 frames.
    const size_t frames = b->alen / (sizeof(int16_t) * static_cast<size_t>(sampleChannels_));
    Chunk c;
    c.samples = Resample(reinterpret_cast<const int16_t*>(b->abuf), frames, sampleChannels_, pitch);
    // SDL_mixer does not copy these samples; the chunk points into the vector. Moving the vector
    // into the cache below keeps its buffer in place, whereas copying it would leave the chunk
    // pointing at freed memory.
    c.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(c.samples.data()),
                                static_cast<Uint32>(c.samples.size() * sizeof(int16_t)));
    if (!c.chunk) return base->second.chunk;
    c.chunk->volume = b->volume;
    pitched = chunks_.emplace(std::make_pair(clip.file, steps), std::move(c)).first;
  }
  return pitched->second.chunk;
}

int SdlMixerBackend::ChannelOf(VoiceId id) const {
  auto it = voices_.find(id);
  return it == voices_.end() ? -1 : it->second.channel;
}

void SdlMixerBackend::StartVoice(const VoiceStart& voice) {
  if (!voice.clip) return;
  const float pitch = PitchStepOf(voice.pitch);
  Mix_Chunk* chunk = ChunkFor(*voice.clip, pitch);
  if (!chunk) return;
  // Channel -1 takes any free one, and a loop count of -1 repeats without end. A paused channel
  // still counts as taken.
  const int channel = Mix_PlayChannel(-1, chunk, voice.loop ? -1 : 0);
  if (channel < 0 || static_cast<size_t>(channel) >= owners_.size()) {
    if (warned_.insert("channels").second)
      log_.Write(std::string("Audio: no free channel: ") + Mix_GetError());
    return;
  }
  // A voice whose sound ran out on this channel before the audio system
  // ended it no longer owns the channel.
  if (VoiceId old = owners_[static_cast<size_t>(channel)]) voices_.erase(old);
  owners_[static_cast<size_t>(channel)] = voice.id;
  voices_[voice.id] = Voice{channel, Clamp01(voice.volume), pitch, false};
  // Set on each start because a channel keeps the volume of the sound it played before. Volume 0.5
  // becomes 64 of 128.
  Mix_Volume(channel, static_cast<int>(std::lround(Clamp01(voice.volume) * MIX_MAX_VOLUME)));
  // Mix_Pause(-1) held only the channels playing at that time, so a voice started during the pause
  // is held here.
  if (paused_) Mix_Pause(channel);
}

void SdlMixerBackend::Release(VoiceId id) {
  auto it = voices_.find(id);
  if (it == voices_.end()) return;
  owners_[static_cast<size_t>(it->second.channel)] = 0;
  voices_.erase(it);
}

void SdlMixerBackend::StopVoice(VoiceId id) {
  // A voice that lost its channel to a newer one is no longer in voices_, so stopping it late does
  // not cut off the new owner.
  const int channel = ChannelOf(id);
  if (channel < 0) return;
  Mix_HaltChannel(channel);
  Release(id);
}

void SdlMixerBackend::SetVoiceVolume(VoiceId id, float volume) {
  auto it = voices_.find(id);
  if (it == voices_.end()) return;
  it->second.volume = std::isfinite(volume) ? Clamp01(volume) : 0;
  Mix_Volume(it->second.channel, static_cast<int>(std::lround(it->second.volume * MIX_MAX_VOLUME)));
}

void SdlMixerBackend::SetVoicePitch(VoiceId id, float pitch) {
  if (auto it = voices_.find(id); it != voices_.end()) it->second.pitch = PitchStepOf(pitch);
}

void SdlMixerBackend::SetVoicePaused(VoiceId id, bool paused) {
  auto it = voices_.find(id);
  if (it == voices_.end()) return;
  it->second.paused = paused;
  // Under the listener's pause, unpausing only clears the flag; SetPaused(false) resumes the
  // channel later.
  if (paused)
    Mix_Pause(it->second.channel);
  else if (!paused_)
    Mix_Resume(it->second.channel);
}

void SdlMixerBackend::SetMasterVolume(float volume) {
  Mix_MasterVolume(
      static_cast<int>(std::lround((std::isfinite(volume) ? Clamp01(volume) : 1) * MIX_MAX_VOLUME)));
}

void SdlMixerBackend::SetPaused(bool paused) {
  paused_ = paused;
  if (paused) {
    Mix_Pause(-1);
    return;
  }
  // Goes voice by voice, as resuming every channel at once would also wake voices paused by their
  // own source.
  for (const auto& [id, v] : voices_)
    if (!v.paused) Mix_Resume(v.channel);
}

}  // namespace morva
