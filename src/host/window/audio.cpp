/*
 * Plays sounds through OpenAL, with Impl holding the device, context, buffers and voices that
 * Audio's methods work on. One-shots go through start, which picks a shared voice, and loops
 * through startLoop, which uses the sound's own voice. Without a context, the same calls still
 * update the pause, loop and volume state but make no OpenAL calls. OpenAL acts on whichever
 * context is current, so use() has to run before sources, buffers or the listener are touched.
 */
#include "host/window/audio.h"

#include <AL/al.h>
#include <AL/alc.h>
// OpenAL Soft's extensions (the limiter, loopback rendering); a browser's OpenAL on Web Audio has
// none of them.
#if __has_include(<AL/alext.h>)
#define AL_ALEXT_PROTOTYPES
#include <AL/alext.h>
#define VK_OPENAL_SOFT 1
#else
#define VK_OPENAL_SOFT 0
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace vk {

// A default-made Impl is already a valid silent one: the null context makes live() false. The
// destructor also copes with one that was only partly set up.
struct Audio::Impl {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool loopback = false;
  bool log = false;  // VARNOK_SOUND_LOG: every request on standard error, to check a session by ear and eye
  float master = 1;
  bool paused = false;
  // Rises with each one-shot and is stamped into Voice::started, so the smallest stamp marks the
  // oldest sound.
  unsigned long plays = 0;
  // Indexed by Sound. A 0 marks a sound without samples, which start and startLoop skip.
  std::array<ALuint, kSoundCount> buffers{};

  struct Voice {
    ALuint source = 0;
    // Whether the game's pause applies. Voices are shared, so start sets it afresh for each sound.
    bool game = false;
    bool held = false;  // paused by the game's pause, to go on at resume
    unsigned long started = 0;
  };
  std::array<Voice, kVoices> voices{};
  std::array<Voice, kSoundCount> loops{};  // one voice per looping sound
  // What was last asked for, recorded even while silent or paused; resume restarts loops from
  // this, not from the voices.
  std::array<bool, kSoundCount> loopOn{};

  bool live() const { return context != nullptr; }
  void use() const {
    if (context && alcGetCurrentContext() != context) alcMakeContextCurrent(context);
  }

  // The preset value makes a failed query read as stopped. The caller must have called use()
  // first.
  static ALint state(ALuint source) {
    ALint st = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &st);
    return st;
  }

  // OpenAL keeps the first error until it is read, so the single check at the end covers all the
  // calls before it.
  bool setUp(const SoundBank& bank) {
    use();
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alListenerf(AL_GAIN, master);
    alGenBuffers(kSoundCount, buffers.data());
    for (int i = 0; i < kSoundCount; ++i) {
      const Pcm& p = bank.pcm(Sound(i));
      // A sound with no samples gives its buffer back and keeps 0, so it stays silent by itself
      // instead of failing the whole set-up.
      if (p.samples.empty() || p.rate <= 0) {
        alDeleteBuffers(1, &buffers[size_t(i)]);
        buffers[size_t(i)] = 0;
        continue;
      }
      alBufferData(buffers[size_t(i)], AL_FORMAT_MONO16, p.samples.data(), ALsizei(p.samples.size() * sizeof(int16_t)),
                   p.rate);
    }
    auto make = [](Voice& v) {
      alGenSources(1, &v.source);
      // Positions are offsets from the listener, so the listener itself never has to be moved.
      alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
      // With the clamped inverse model and a rolloff of 1, gain is 3 / distance beyond 3 metres: 6
      // m gives a half, 30 m a tenth, and past 200 m it falls no further.
      alSourcef(v.source, AL_REFERENCE_DISTANCE, kFullDistance);
      alSourcef(v.source, AL_ROLLOFF_FACTOR, 1.0f);
      alSourcef(v.source, AL_MAX_DISTANCE, 200.0f);
    };
    for (Voice& v : voices) make(v);
    for (Voice& v : loops) make(v);
    return alGetError() == AL_NO_ERROR;
  }

  void note(const char* what, Sound s) const {
    if (log) std::cerr << "sound " << what << " " << soundName(s) << (paused ? " (paused)" : "") << "\n";
  }

  void start(Sound s, Vec3 at, float gain) {
    // Logged before the checks below, so requests show up on a silent machine too.
    if (log) {
      std::cerr << "sound play " << soundName(s) << " gain " << gain;
      if (at.x != 0 || at.y != 0 || at.z != 0) std::cerr << " at " << at.x << " " << at.y << " " << at.z;
      std::cerr << (paused && !soundInfo(s).interface ? " (paused: dropped)" : "") << "\n";
    }
    // Written as a negation so that a NaN gain is refused along with zero and negative ones.
    if (!live() || !(gain > 0)) return;
    const SoundInfo& info = soundInfo(s);
    ALuint buf = buffers[size_t(s)];
    if (!buf || (paused && !info.interface)) return;
    use();
    // The first idle voice ends the search. If there is none, slot has followed the smallest
    // stamp: with stamps 5 to 28 in use, the voice holding 5 is cut off. Held voices are not idle
    // but can be taken this way.
    Voice* slot = &voices[0];
    for (Voice& v : voices) {
      ALint st = state(v.source);
      if (!v.held && st != AL_PLAYING && st != AL_PAUSED) {
        slot = &v;
        break;
      }
      if (v.started < slot->started) slot = &v;
    }
    // OpenAL refuses a new buffer on a source that is playing or paused, so the stop has to come
    // first.
    alSourceStop(slot->source);
    alSourcei(slot->source, AL_BUFFER, ALint(buf));
    alSourcei(slot->source, AL_LOOPING, AL_FALSE);
    alSource3f(slot->source, AL_POSITION, at.x, at.y, -at.z);  // OpenAL looks down -z
    // The cap applies before the sound's own level: a gain of 10 at level 0.5 comes out as 2.
    alSourcef(slot->source, AL_GAIN, std::min(gain, 4.0f) * info.level);
    alSourcePlay(slot->source);
    slot->game = !info.interface;
    // A voice taken over during a pause may still be marked held; left set, resume would start
    // this sound over.
    slot->held = false;
    slot->started = ++plays;
  }

  // Called by setLoop and again at resume, so it must do nothing to a loop that is already
  // playing.
  void startLoop(Sound s) {
    Voice& v = loops[size_t(s)];
    const SoundInfo& info = soundInfo(s);
    ALuint buf = buffers[size_t(s)];
    if (!live() || !buf) return;
    v.game = !info.interface;
    if (paused && v.game) {
      v.held = true;
      return;
    }  // starts at resume
    use();
    ALint st = state(v.source);
    if (st == AL_PLAYING) return;
    // A paused loop keeps its buffer and place and only needs playing again; any other state is
    // set up from the beginning.
    if (st != AL_PAUSED) {
      alSourcei(v.source, AL_BUFFER, ALint(buf));
      alSourcei(v.source, AL_LOOPING, AL_TRUE);
      alSource3f(v.source, AL_POSITION, 0, 0, 0);
      alSourcef(v.source, AL_GAIN, info.level);
    }
    alSourcePlay(v.source);
    v.held = false;
  }

  template <class Fn>
  void eachVoice(Fn fn) {
    for (Voice& v : voices) fn(v);
    for (Voice& v : loops) fn(v);
  }

  // The order matters: a buffer cannot be deleted while a source uses it, and a device cannot be
  // closed before its context is destroyed.
  ~Impl() {
    if (context) {
      use();
      eachVoice([](Voice& v) {
        if (v.source) alDeleteSources(1, &v.source);
      });
      for (ALuint b : buffers)
        if (b) alDeleteBuffers(1, &b);
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(context);
    }
    if (device) alcCloseDevice(device);
  }
};

namespace {

// On Linux a machine without a sound card or sound server (a CI box) is told apart up front:
// asking the library would only fill standard error with its back-ends' complaints.
bool soundDeviceLikely() {
#ifdef __linux__
  if (const char* d = std::getenv("ALSOFT_DRIVERS"); d && *d) return true;
  if (std::getenv("PULSE_SERVER")) return true;
  // The error_code overloads make a path that cannot be examined count as absent instead of
  // throwing.
  std::error_code ec;
  if (std::filesystem::exists("/dev/snd", ec)) return true;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run)
    return std::filesystem::exists(std::filesystem::path(run) / "pulse" / "native", ec) ||
           std::filesystem::exists(std::filesystem::path(run) / "pipewire-0", ec);
  return false;
#else
  return true;
#endif
}

}  // namespace

std::unique_ptr<Audio> Audio::open(const SoundBank& bank, std::string& note) {
  auto impl = std::make_unique<Impl>();
  const char* log = std::getenv("VARNOK_SOUND_LOG");
  // Unset, empty or starting with '0' means no log.
  impl->log = log && *log && *log != '0';
  if (!soundDeviceLikely()) {
    note = "no sound: this machine has no sound device";
    return std::unique_ptr<Audio>(new Audio(std::move(impl)));
  }
  impl->device = alcOpenDevice(nullptr);
  if (!impl->device) {
    note = "no sound: OpenAL could not open a sound device";
    return std::unique_ptr<Audio>(new Audio(std::move(impl)));
  }
  // The library's limiter catches what the levels' headroom does not (several shots in one instant).
#if VK_OPENAL_SOFT
  const ALCint attrs[] = {ALC_OUTPUT_LIMITER_SOFT, ALC_TRUE, 0};
#else
  const ALCint* attrs = nullptr;
#endif
  impl->context = alcCreateContext(impl->device, attrs);
  if (!impl->context || !impl->setUp(bank)) {
    note = "no sound: OpenAL could not start on the sound device";
    // The log setting is carried over to the silent replacement, so requests are still logged.
    bool logging = impl->log;
    impl = std::make_unique<Impl>();  // closes what was opened
    impl->log = logging;
  }
  return std::unique_ptr<Audio>(new Audio(std::move(impl)));
}

std::unique_ptr<Audio> Audio::open(const std::filesystem::path& soundDir, std::string& note) {
  std::string bad;
  SoundBank bank = SoundBank::load(soundDir, bad);
  std::unique_ptr<Audio> a = open(bank, note);
  // Without a device the reason for the silence stays in the note, as it matters more than files
  // that failed to load.
  if (!bad.empty() && a->hasDevice()) note = "some sounds will be silent: " + bad;
  return a;
}

std::unique_ptr<Audio> Audio::openLoopback(const SoundBank& bank, int rate, std::string& error) {
#if !VK_OPENAL_SOFT
  (void)bank, (void)rate;
  error = "OpenAL has no loopback rendering";
  return nullptr;
#else
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
    error = "OpenAL has no loopback rendering";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->loopback = true;
  impl->device = alcLoopbackOpenDeviceSOFT(nullptr);
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                          ALC_STEREO_SOFT,
                          ALC_FORMAT_TYPE_SOFT,
                          ALC_FLOAT_SOFT,
                          ALC_FREQUENCY,
                          rate,
                          ALC_HRTF_SOFT,
                          ALC_FALSE,
                          0};
  // On failure the unique_ptr's Impl closes whatever was opened.
  if (!impl->device || !alcIsRenderFormatSupportedSOFT(impl->device, rate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
    error = "OpenAL cannot render stereo floats at this rate";
    return nullptr;
  }
  impl->context = alcCreateContext(impl->device, attrs);
  if (!impl->context || !impl->setUp(bank)) {
    error = "OpenAL could not start the loopback device";
    return nullptr;
  }
  return std::unique_ptr<Audio>(new Audio(std::move(impl)));
#endif
}

Audio::Audio(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Audio::~Audio() = default;

bool Audio::hasDevice() const { return impl_->live() && !impl_->loopback; }

void Audio::play(Sound s, float gain) { impl_->start(s, Vec3{}, gain); }

void Audio::playAt(Sound s, Vec3 fromListener, float gain) {
  // A NaN or infinite position is played at the listener instead.
  if (!isFinite(fromListener)) fromListener = Vec3{};
  impl_->start(s, fromListener, gain);
}

void Audio::setLoop(Sound s, bool on) {
  if (!soundInfo(s).loops) return;
  Impl& m = *impl_;
  // Repeating a request neither restarts the loop nor logs it again.
  if (m.loopOn[size_t(s)] == on) return;
  m.loopOn[size_t(s)] = on;
  m.note(on ? "loop-on" : "loop-off", s);
  if (on) {
    m.startLoop(s);
  } else if (m.live()) {
    m.use();
    Impl::Voice& v = m.loops[size_t(s)];
    alSourceStop(v.source);
    v.held = false;
  }
}

void Audio::setGamePaused(bool paused) {
  Impl& m = *impl_;
  if (m.paused == paused) return;
  // Must change before the loops are restarted below: startLoop reads it and would only mark game
  // loops as held.
  m.paused = paused;
  if (m.log) std::cerr << (paused ? "sound pause\n" : "sound resume\n");
  if (!m.live()) return;
  m.use();
  if (paused) {
    m.eachVoice([](Impl::Voice& v) {
      // Only sounding voices are held, so a one-shot that had already ended is not replayed at
      // resume.
      if (v.game && Impl::state(v.source) == AL_PLAYING) {
        alSourcePause(v.source);
        v.held = true;
      }
    });
    return;
  }
  for (Impl::Voice& v : m.voices)
    if (v.held) {
      alSourcePlay(v.source);
      v.held = false;
    }
  // Going by loopOn also starts loops switched on during the pause and leaves out those switched
  // off.
  for (int i = 0; i < kSoundCount; ++i)
    if (m.loopOn[size_t(i)]) m.startLoop(Sound(i));
}

void Audio::setMasterVolume(float v) {
  Impl& m = *impl_;
  // NaN is tested first because std::clamp would pass it through.
  float clamped = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
  if (clamped == m.master) return;
  m.master = clamped;
  if (!m.live()) return;
  m.use();
  alListenerf(AL_GAIN, clamped);
}

float Audio::masterVolume() const { return impl_->master; }
bool Audio::gamePaused() const { return impl_->paused; }
bool Audio::loopOn(Sound s) const { return impl_->loopOn[size_t(s)]; }

int Audio::playing() const {
  if (!impl_->live()) return 0;
  impl_->use();
  return int(std::count_if(impl_->voices.begin(), impl_->voices.end(),
                           [](const Impl::Voice& v) { return Impl::state(v.source) == AL_PLAYING; }));
}

// Needs room for two floats a frame: 480 frames write 960. Without a loopback device the buffer is
// left untouched.
void Audio::render(float* stereo, int frames) {
  if (!impl_->loopback || frames <= 0) return;
  impl_->use();
#if VK_OPENAL_SOFT
  alcRenderSamplesSOFT(impl_->device, stereo, frames);
#else
  (void)stereo;  // no loopback device is ever opened here
#endif
}

}  // namespace vk
