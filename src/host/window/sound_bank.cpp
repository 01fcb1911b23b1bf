/*
 * Holds the fixed table of sound properties and loads the matching WAV files into memory.
 * SoundBank::load walks the Sound values in order, takes each file stem from soundInfo and has
 * loadWav convert the file to 16-bit mono. A failure adds to the error text and the loop goes on,
 * leaving that slot with its default empty Pcm.
 */
#include "host/window/sound_bank.h"

#include <SDL.h>

#include <cstring>

namespace vk {

// Rows are looked up by position and must follow the order of Sound. Extra rows fail to compile,
// but a missing one leaves a null file name at the end. An out-of-range value gets the first row.
const SoundInfo& soundInfo(Sound s) {
  // Levels: the player's own gun leads, footsteps and the beds sit well under it. They leave
  // room for a busy moment (own gun, a hurt, enemies firing close by and every loop at once) to
  // stay under full scale.
  static const SoundInfo kInfo[kSoundCount] = {
      {"gun_pistol", false, false, 0.5f},  {"gun_smg", false, false, 0.45f},     {"gun_carbine", false, false, 0.5f},
      {"gun_shotgun", false, false, 0.5f}, {"gun_rifle", false, false, 0.5f},    {"gun_lmg", false, false, 0.5f},
      {"knife", false, false, 0.45f},      {"reload_out", false, false, 0.4f},   {"reload_in", false, false, 0.4f},
      {"hurt", false, false, 0.45f},       {"player_death", false, false, 0.6f}, {"enemy_death", false, false, 0.5f},
      {"hit", false, false, 0.35f},        {"step_a", false, false, 0.3f},       {"step_b", false, false, 0.3f},
      {"click", false, true, 0.45f},       {"complete", false, true, 0.6f},      {"fail", false, true, 0.6f},
      {"ambient", true, false, 0.3f},      {"music_menu", true, true, 0.5f},     {"heartbeat", true, false, 0.4f},
      {"slowmo", true, false, 0.3f},
  };
  int i = int(s);
  return kInfo[i >= 0 && i < kSoundCount ? i : 0];
}

bool loadWav(const std::filesystem::path& file, Pcm& out, std::string& error) {
  SDL_AudioSpec spec{};
  Uint8* data = nullptr;
  Uint32 bytes = 0;
  if (!SDL_LoadWAV(file.c_str(), &spec, &data, &bytes)) {
    error = file.string() + ": " + SDL_GetError();
    return false;
  }
  // Whatever the file holds becomes 16-bit mono at its own rate.
  SDL_AudioCVT cvt;
  // The source rate is given for both sides, so format and channels change but nothing is
  // resampled.
  if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, 1, spec.freq) < 0) {
    error = file.string() + ": " + SDL_GetError();
    SDL_FreeWAV(data);
    return false;
  }
  // SDL converts in place, so the buffer must hold the largest intermediate size. Going from 8 to
  // 16 bits doubles the data: 1000 bytes need 2000.
  std::vector<Uint8> buf(size_t(bytes) * size_t(cvt.len_mult > 0 ? cvt.len_mult : 1));
  if (!buf.empty()) std::memcpy(buf.data(), data, bytes);
  SDL_FreeWAV(data);
  cvt.buf = buf.data();
  cvt.len = int(bytes);
  if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) {
    error = file.string() + ": " + SDL_GetError();
    return false;
  }
  // len_cvt is the size in bytes after conversion. 4000 bytes of 16-bit stereo become 2000 of
  // mono, which is 1000 samples.
  size_t n = size_t(cvt.needed ? cvt.len_cvt : int(bytes)) / sizeof(int16_t);
  out.rate = spec.freq;
  out.samples.resize(n);
  if (n) std::memcpy(out.samples.data(), buf.data(), n * sizeof(int16_t));
  if (n == 0 || out.rate <= 0) {
    error = file.string() + ": no samples";
    return false;
  }
  return true;
}

std::filesystem::path soundDirectory(const std::vector<std::filesystem::path>& sceneDirs) {
  if (sceneDirs.empty()) return "assets/sounds";
  std::filesystem::path first = sceneDirs.front();
  // "assets/scenes/" has an empty last part; without this step the parent would be "assets/scenes"
  // and the sounds would be sought inside it.
  if (!first.has_filename()) first = first.parent_path();  // a trailing slash
  return first.parent_path() / "sounds";
}

SoundBank SoundBank::load(const std::filesystem::path& dir, std::string& error) {
  SoundBank bank;
  error.clear();
  for (int i = 0; i < kSoundCount; ++i) {
    std::string e;
    // Fresh on each pass, so samples from a failed load can't reach the bank or the next sound.
    Pcm p;
    if (loadWav(dir / (std::string(soundName(Sound(i))) + ".wav"), p, e))
      bank.pcm_[size_t(i)] = std::move(p);
    else
      error += (error.empty() ? "" : "; ") + e;
  }
  return bank;
}

}  // namespace vk
