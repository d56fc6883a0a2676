/*
 * Plays voices through the browser's Web Audio, with a thin C++ backend that checks files and
 * numbers and passes them on to one object on the page. There, sound() and hush() do the real
 * work: each start, pause, pitch change or finished decode ends in one of them. Browsers hold
 * audio back until the user acts, so the context is made at the first gesture, and voices started
 * earlier are only noted. A browser source node can be started just once, so pausing throws the
 * node away and resuming makes a new one at the remembered offset.
 */
#include "platform/audio/web/web_audio_backend.h"

#include <emscripten.h>

#include <cmath>
#include <memory>
#include <system_error>

#include "platform/audio/audio_system.h"

namespace morva {

namespace {

// The page's side: globalThis.morvaAudio holds the context (made at the
// first gesture), the decoded clips by file and the voices by id. The
// source code is one line once compiled, so every statement ends with ";".
// clang-format off
EM_JS(void, morva_audio_setup, (), {
  if (globalThis.morvaAudio) return;
  const audio = {
    context: null,
    master: null,
    masterVolume: 1,
    paused: false,
    sourcesStarted: 0,
    clips: {},
    voices: {},
    reported: {},
    state() { return this.context ? this.context.state : "none"; },
    clip(file) {
      // The entry is stored before its data is there, so further voices of the same file share one
      // read and one decode. A file that fails keeps its empty entry and is not tried again.
      let c = this.clips[file];
      if (c) return c;
      c = this.clips[file] = { buffer: null, waiting: true };
      let bytes;
      try {
        bytes = FS.readFile(file);
      } catch (e) {
        c.waiting = false;
        return c;
      }
      // Copies out just the file's bytes: the array may be a view into a larger buffer, and
      // decodeAudioData takes over the buffer it is given.
      this.context.decodeAudioData(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength))
          .then(buffer => {
            c.buffer = buffer;
            c.waiting = false;
            for (const id in this.voices) if (this.voices[id].file === file) this.sound(this.voices[id]);
          })
          .catch(err => {
            c.waiting = false;
            if (!this.reported[file]) {
              this.reported[file] = true;
              console.error("Audio: the browser cannot decode " + file + " (" + err + "); it stays silent");
            }
          });
      return c;
    },
    audible(v) { return this.context && !v.paused && !this.paused && !v.done; },
    sound(v) {
      // May be called at any time: a voice already sounding, held or finished is left as it is.
      // The check for a context also has to come before clip(), which decodes with it.
      if (v.source || !this.audible(v)) return;
      const c = this.clip(v.file);
      // Still decoding, or failed. When the decode succeeds it calls sound() again for each voice
      // of this file.
      if (!c.buffer) return;
      // The gain node lasts as long as the voice, so its volume carries over from one source node
      // to the next.
      if (!v.gain) {
        v.gain = this.context.createGain();
        v.gain.gain.value = v.volume;
        v.gain.connect(this.master);
      }
      const source = this.context.createBufferSource();
      source.buffer = c.buffer;
      source.loop = v.loop;
      source.playbackRate.value = v.pitch;
      source.connect(v.gain);
      const duration = c.buffer.duration;
      // The offset of a loop counts on past the clip's end: 7.5 seconds into a 3 second loop
      // resumes at 1.5.
      const offset = v.loop ? v.offset % duration : Math.min(v.offset, duration);
      // Only the voice's current node may mark it done, and a done voice is not sounded again. It
      // stays listed until the audio system stops it.
      source.onended = () => {
        if (v.source !== source) return;
        v.source = null;
        v.done = true;
      };
      source.start(0, offset);
      v.source = source;
      v.startedAt = this.context.currentTime;
      this.sourcesStarted++;
    },
    hush(v) {
      if (!v.source) return;
      // Turns time on the context's clock into time in the clip: 2 seconds at pitch 1.5 add 3.
      // This must happen while v.pitch is still the pitch that was playing.
      v.offset += (this.context.currentTime - v.startedAt) * v.pitch;
      const source = v.source;
      v.source = null;
      // stop() fires the ended event too, so the handler is removed before it.
      source.onended = null;
      source.stop();
    },
    unlock() {
      // Runs on every gesture but builds the context once, starting from the master volume set in
      // the meantime.
      if (!this.context) {
        const Context = globalThis.AudioContext || globalThis.webkitAudioContext;
        if (!Context) return;
        this.context = new Context();
        this.master = this.context.createGain();
        this.master.gain.value = this.masterVolume;
        this.master.connect(this.context.destination);
        for (const id in this.voices) {
          const v = this.voices[id];
          // Music asked for before the first gesture begins now. A sound meant to play once is
          // dropped, as it would come long after its moment.
          if (v.loop) this.sound(v);
          else v.done = true;
        }
      }
      // A context can be suspended again later, so each gesture tries to wake it. A refusal is
      // ignored, since the next gesture tries again.
      if (this.context.state === "suspended") this.context.resume().catch(() => {});
    },
  };
  globalThis.morvaAudio = audio;
  const gesture = () => audio.unlock();
  for (const type of ["pointerdown", "pointerup", "touchend", "mousedown", "keydown", "click"])
    document.addEventListener(type, gesture, true);
});

// The voice is listed even without a context, so that unlock() can find it.
EM_JS(void, morva_audio_start, (int id, const char* file, int loop, double volume, double pitch), {
  const audio = globalThis.morvaAudio;
  const v = { file: UTF8ToString(file), loop: !!loop, volume: volume, pitch: pitch, paused: false,
              offset: 0, startedAt: 0, source: null, gain: null, done: false };
  audio.voices[id] = v;
  if (audio.context) audio.sound(v);
});

// Hushing comes first, because it detaches the ended handler before the voice is forgotten.
EM_JS(void, morva_audio_stop, (int id), {
  const audio = globalThis.morvaAudio;
  const v = audio.voices[id];
  if (!v) return;
  audio.hush(v);
  if (v.gain) v.gain.disconnect();
  delete audio.voices[id];
});

EM_JS(void, morva_audio_volume, (int id, double volume), {
  const v = globalThis.morvaAudio.voices[id];
  if (!v) return;
  v.volume = volume;
  if (v.gain) v.gain.gain.value = volume;
});

EM_JS(void, morva_audio_pitch, (int id, double pitch), {
  const audio = globalThis.morvaAudio;
  const v = audio.voices[id];
  if (!v) return;
  if (v.source) {
    // Hush, change, sound, in that order: after 4 seconds at pitch 1 the offset is 4, but with
    // pitch 2 set first it would come out as 8.
    audio.hush(v);
    v.pitch = pitch;
    audio.sound(v);
  } else {
    v.pitch = pitch;
  }
});

EM_JS(void, morva_audio_voice_paused, (int id, int paused), {
  const audio = globalThis.morvaAudio;
  const v = audio.voices[id];
  if (!v) return;
  v.paused = !!paused;
  if (paused) audio.hush(v);
  else audio.sound(v);
});

EM_JS(void, morva_audio_master, (double volume), {
  const audio = globalThis.morvaAudio;
  audio.masterVolume = volume;
  if (audio.master) audio.master.gain.value = volume;
});

EM_JS(void, morva_audio_paused, (int paused), {
  const audio = globalThis.morvaAudio;
  audio.paused = !!paused;
  for (const id in audio.voices) {
    // The voices' own paused flags are not touched, so when the listener resumes, audible() still
    // holds back those paused by their source.
    if (paused) audio.hush(audio.voices[id]);
    else audio.sound(audio.voices[id]);
  }
});
// clang-format on

// Volumes and pitches as the page takes them: finite, volume 0..1, pitch
// over 0 (a pitch that is not plays at 1).
double VolumeOf(float volume) { return std::isfinite(volume) ? Clamp01(volume) : 0; }
// Pitch 20 plays at 16 and pitch 0 at 1.
double PitchOf(float pitch) { return std::isfinite(pitch) && pitch > 0 ? Clamp(pitch, 0.0625f, 16) : 1; }

}  // namespace

void InstallWebAudio(Engine& engine, const std::filesystem::path& audioDir) {
  AudioSystem* system = engine.Service<AudioSystem>();
  if (!system) system = &AudioSystem::Install(engine);
  // Needs no check for a device: until a gesture makes a context, the page just keeps a list of
  // voices.
  system->SetBackend(std::make_shared<WebAudioBackend>(engine.log(), audioDir));
}

WebAudioBackend::WebAudioBackend(Log& log, std::filesystem::path audioDir)
    : log_(log), audioDir_(std::move(audioDir)) {
  // Does nothing when the page object exists, so a second backend shares its context, decoded
  // clips and voices.
  morva_audio_setup();
}

WebAudioBackend::~WebAudioBackend() = default;

void WebAudioBackend::StartVoice(const VoiceStart& voice) {
  if (!voice.clip) return;
  const AudioClip& clip = *voice.clip;
  if (clip.file.empty()) {
    if (warned_.insert("clip:" + clip.name).second)
      log_.Write("Audio: clip " + clip.name + " has no sound file; it stays silent");
    return;
  }
  const std::filesystem::path path = audioDir_ / clip.file;
  std::error_code ec;
  // With the error code a failing lookup counts as a missing file instead of throwing.
  if (!std::filesystem::is_regular_file(path, ec)) {
    if (warned_.insert(clip.file).second)
      log_.Write("Audio: cannot read " + path.string() + "; " + clip.name + " stays silent");
    return;
  }
  // The temporary path string lives until the call returns, and the page copies it into a string
  // of its own before that.
  morva_audio_start(static_cast<int>(voice.id), path.string().c_str(), voice.loop ? 1 : 0,
                    VolumeOf(voice.volume), PitchOf(voice.pitch));
}

// The page ignores ids it does not know, which covers voices that StartVoice turned away for want
// of a file.
void WebAudioBackend::StopVoice(VoiceId id) { morva_audio_stop(static_cast<int>(id)); }

void WebAudioBackend::SetVoiceVolume(VoiceId id, float volume) {
  morva_audio_volume(static_cast<int>(id), VolumeOf(volume));
}

void WebAudioBackend::SetVoicePitch(VoiceId id, float pitch) {
  morva_audio_pitch(static_cast<int>(id), PitchOf(pitch));
}

void WebAudioBackend::SetVoicePaused(VoiceId id, bool paused) {
  morva_audio_voice_paused(static_cast<int>(id), paused ? 1 : 0);
}

void WebAudioBackend::SetMasterVolume(float volume) {
  // A volume that is not finite means full here, but silence for a single voice.
  morva_audio_master(std::isfinite(volume) ? Clamp01(volume) : 1);
}

void WebAudioBackend::SetPaused(bool paused) { morva_audio_paused(paused ? 1 : 0); }

}  // namespace morva
