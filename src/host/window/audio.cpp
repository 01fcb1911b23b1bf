#include "host/window/audio.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>

#include "host/window/mixer.h"

namespace vk {

struct Audio::Impl {
  SDL_AudioDeviceID device = 0;
  Mixer mixer;
  explicit Impl(int rate) : mixer(rate) {}

  static void callback(void* user, Uint8* stream, int bytes) {
    auto* self = static_cast<Impl*>(user);
    self->mixer.mix(reinterpret_cast<float*>(stream), size_t(bytes) / sizeof(float));
  }
};

namespace {

// On Linux a machine without a sound card or sound server (a CI box) is told apart up front:
// asking SDL would only fill standard error with the sound library's complaints.
bool soundDeviceLikely() {
#ifdef __linux__
  if (const char* d = std::getenv("SDL_AUDIODRIVER"); d && *d) return true;
  if (std::getenv("PULSE_SERVER")) return true;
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

std::unique_ptr<Audio> Audio::open(std::string& note) {
  constexpr int kRate = 44100;
  auto impl = std::make_unique<Impl>(kRate);
  if (!soundDeviceLikely()) {
    note = "no sound: this machine has no sound device";
    return std::unique_ptr<Audio>(new Audio(std::move(impl)));
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    note = std::string("no sound: ") + SDL_GetError();
    return std::unique_ptr<Audio>(new Audio(std::move(impl)));
  }
  SDL_AudioSpec want{}, have{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 512;  // about 12 ms: a shot is heard in the frame it is fired
  want.callback = &Impl::callback;
  want.userdata = impl.get();
  impl->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!impl->device) {
    note = std::string("no sound: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  } else {
    SDL_PauseAudioDevice(impl->device, 0);
  }
  return std::unique_ptr<Audio>(new Audio(std::move(impl)));
}

Audio::Audio(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Audio::~Audio() {
  if (impl_->device) {
    SDL_CloseAudioDevice(impl_->device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

bool Audio::hasDevice() const { return impl_->device != 0; }

void Audio::play(Sound s, float gain) {
  if (!impl_->device) return;
  SDL_LockAudioDevice(impl_->device);
  impl_->mixer.play(s, gain);
  SDL_UnlockAudioDevice(impl_->device);
}

void Audio::setMasterVolume(float v) {
  if (impl_->device) SDL_LockAudioDevice(impl_->device);
  impl_->mixer.setMasterVolume(v);
  if (impl_->device) SDL_UnlockAudioDevice(impl_->device);
}

float Audio::masterVolume() const { return impl_->mixer.masterVolume(); }

}  // namespace vk
