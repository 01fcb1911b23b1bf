// The audio device: SDL2 audio playing the mixer's output.
//
// open() never fails hard: on a machine without a sound device (a CI box under Xvfb) it returns
// a silent Audio that still keeps the volume, so the game behaves the same with or without
// sound. play() and setMasterVolume() are safe from the main thread at any time.
#pragma once

#include <memory>
#include <string>

#include "host/window/sound_synth.h"

namespace vk {

class Audio {
 public:
  // `note` receives why the device is silent, when it is.
  static std::unique_ptr<Audio> open(std::string& note);
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  bool hasDevice() const;
  void play(Sound s, float gain = 1.0f);
  void setMasterVolume(float v);
  float masterVolume() const;

  struct Impl;

 private:
  explicit Audio(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vk
