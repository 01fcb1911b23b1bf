// The audio device: OpenAL Soft playing the sound bank, positioned around the listener.
//
// open() never fails hard: on a machine without a sound device (a CI box under Xvfb) it returns
// a silent Audio that still keeps its state (volume, pause, loops), so the game behaves the same
// with or without sound. openLoopback() renders into a buffer on request instead of to a device:
// the tests hear exactly what a player would.
//
// One-shots share a fixed set of voices; when all are busy the one that started first gives way.
// Each loop has a voice of its own and is either on or off. Game sounds pause with the game (the
// playing ones hold their place and go on at resume; new ones are dropped while paused);
// interface sounds never pause. Positions are in the listener's own frame, game axes: x to the
// right, y up, z ahead; the sound falls off with distance (full within a few metres) and pans
// towards its side.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "host/window/sound_bank.h"
#include "platform/engine/math.h"

namespace vk {

// What the sound watcher drives; Audio is the real one, tests record.
class SoundOut {
 public:
  virtual ~SoundOut() = default;
  virtual void play(Sound s, float gain) = 0;
  virtual void playAt(Sound s, Vec3 fromListener, float gain) = 0;
  virtual void setLoop(Sound s, bool on) = 0;
  virtual void setGamePaused(bool paused) = 0;
  virtual void setMasterVolume(float v) = 0;  // clamped to [0, 1]; NaN counts as 0
};

class Audio : public SoundOut {
 public:
  static constexpr int kVoices = 24;
  static constexpr float kFullDistance = 3;  // metres within which a sound is at full gain

  // `note` receives why the device is silent, when it is.
  static std::unique_ptr<Audio> open(const SoundBank& bank, std::string& note);
  // Loads the bank from `soundDir` first; `note` also names the files that would not load.
  static std::unique_ptr<Audio> open(const std::filesystem::path& soundDir, std::string& note);
  // Null with `error` set when the library has no loopback rendering.
  static std::unique_ptr<Audio> openLoopback(const SoundBank& bank, int rate, std::string& error);
  ~Audio() override;
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  bool hasDevice() const;
  void play(Sound s, float gain = 1.0f) override;
  void playAt(Sound s, Vec3 fromListener, float gain = 1.0f) override;
  void setLoop(Sound s, bool on) override;
  void setGamePaused(bool paused) override;
  void setMasterVolume(float v) override;
  float masterVolume() const;
  bool gamePaused() const;
  bool loopOn(Sound s) const;
  int playing() const;  // one-shot voices sounding now (not paused, not ended)
  // Loopback only: the next `frames` stereo frames (left, right interleaved).
  void render(float* stereo, int frames);

  struct Impl;

 private:
  explicit Audio(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vk
