// The game's sounds: one WAV file each in the assets' sounds folder (assets/src/sounds.py makes
// them), read once at start through SDL's WAV loader into 16-bit mono samples.
//
// A sound is a one-shot or a loop, and belongs to the game or to the interface: game sounds
// pause with the game, interface sounds (button clicks, the menu music) do not. A file that is
// missing or unreadable leaves its sound empty (it plays as silence) and is named in the load
// error, so one broken file never costs the others.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vk {

enum class Sound {
  GunPistol,
  GunSmg,
  GunCarbine,
  GunShotgun,
  GunRifle,
  GunLmg,
  Knife,
  ReloadOut,
  ReloadIn,
  Hurt,
  PlayerDeath,
  EnemyDeath,
  Hit,
  StepA,
  StepB,
  Click,
  Complete,
  Fail,
  Ambient,
  Music,
  Heartbeat,
  SlowMotion,
};
constexpr int kSoundCount = 22;

struct SoundInfo {
  const char* file;  // stem of the WAV file
  bool loops;
  bool interface;  // plays on while the game is paused
  float level;     // its place in the mix, times the gain it is played with
};
const SoundInfo& soundInfo(Sound s);
inline std::string_view soundName(Sound s) { return soundInfo(s).file; }

struct Pcm {
  int rate = 0;
  std::vector<int16_t> samples;  // mono
};

class SoundBank {
 public:
  // Reads DIR/<name>.wav for every sound; `error` lists the files that failed, empty when none.
  static SoundBank load(const std::filesystem::path& dir, std::string& error);
  const Pcm& pcm(Sound s) const { return pcm_[size_t(s)]; }
  Pcm& pcm(Sound s) { return pcm_[size_t(s)]; }

 private:
  std::vector<Pcm> pcm_ = std::vector<Pcm>(kSoundCount);
};

// The sounds folder beside the first scene folder (assets/scenes -> assets/sounds).
std::filesystem::path soundDirectory(const std::vector<std::filesystem::path>& sceneDirs);

// Reads one WAV file (any format SDL reads) as 16-bit mono; false with `error` set otherwise.
bool loadWav(const std::filesystem::path& file, Pcm& out, std::string& error);

}  // namespace vk
