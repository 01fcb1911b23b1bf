// Mixes the playing sounds into the audio device's buffer.
//
// The mixer knows nothing of the device: the audio thread calls mix() and the main thread calls
// play() and setMasterVolume(); the owner serialises them (the device lock). A fixed number of
// voices keeps the audio thread free of allocation; when all are busy, a new sound takes the
// voice that has played longest. Output is the voices' sum times the master volume, clamped to
// [-1, 1]; a master volume of 0 gives exact silence (the menu's sound switch mutes for real).
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "host/window/sound_synth.h"

namespace vk {

class Mixer {
 public:
  static constexpr int kVoices = 16;

  explicit Mixer(int sampleRate);
  int sampleRate() const { return rate_; }
  const std::vector<float>& samples(Sound s) const { return sounds_[size_t(s)]; }

  void play(Sound s, float gain = 1.0f);
  void setMasterVolume(float v);  // clamped to [0, 1]; NaN counts as 0
  float masterVolume() const { return master_; }
  int playing() const;
  void mix(float* out, size_t frames);  // mono

 private:
  struct Voice {
    const std::vector<float>* samples = nullptr;  // null when free
    size_t pos = 0;
    float gain = 1;
    unsigned long started = 0;  // play() counter, to find the oldest voice
  };
  int rate_;
  float master_ = 1;
  unsigned long plays_ = 0;
  std::array<std::vector<float>, kSoundCount> sounds_;
  std::array<Voice, kVoices> voices_;
};

}  // namespace vk
