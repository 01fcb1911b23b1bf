#if VARNOK_HAS_WINDOW
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "host/window/audio.h"
#include "support/temp_dir.h"

namespace {

using vk::Sound;

const std::filesystem::path kSoundDir = VARNOK_ASSETS "/sounds";

// ------------------------------------------------------------------ the files

TEST(SoundFiles, EverySoundLoadsAsShortClean16BitMono) {
  std::string error;
  vk::SoundBank bank = vk::SoundBank::load(kSoundDir, error);
  EXPECT_EQ(error, "");
  uintmax_t bytes = 0;
  for (int i = 0; i < vk::kSoundCount; ++i) {
    auto s = Sound(i);
    const vk::SoundInfo& info = vk::soundInfo(s);
    SCOPED_TRACE(info.file);
    std::filesystem::path file = kSoundDir / (std::string(info.file) + ".wav");
    bytes += std::filesystem::file_size(file);
    SDL_AudioSpec spec{};
    Uint8* raw = nullptr;
    Uint32 len = 0;
    ASSERT_TRUE(SDL_LoadWAV(file.c_str(), &spec, &raw, &len)) << SDL_GetError();
    SDL_FreeWAV(raw);
    EXPECT_EQ(spec.format, AUDIO_S16LSB);
    EXPECT_EQ(spec.channels, 1);
    EXPECT_TRUE(spec.freq == 44100 || spec.freq == 22050) << spec.freq;

    const vk::Pcm& p = bank.pcm(s);
    ASSERT_FALSE(p.samples.empty());
    double seconds = double(p.samples.size()) / p.rate;
    EXPECT_GT(seconds, 0.03);
    EXPECT_LE(seconds, info.loops ? 30.0 : 2.0);
    int peak = 0;
    for (int16_t v : p.samples) peak = std::max(peak, std::abs(int(v)));
    EXPECT_GT(peak, 32767 / 10) << "audible (over -20 dBFS)";
    EXPECT_LT(peak, 32767) << "no sample at full scale: nothing clipped";
    if (info.loops) {
      // The wrap from the last sample to the first is no bigger a step than the sound takes anyway.
      int biggest = 0;
      for (size_t k = 1; k < p.samples.size(); ++k)
        biggest = std::max(biggest, std::abs(p.samples[k] - p.samples[k - 1]));
      EXPECT_LE(std::abs(p.samples.front() - p.samples.back()), biggest);
    } else {
      EXPECT_LE(std::abs(int(p.samples.front())), 64);  // starts and ends at silence: no click
      EXPECT_LE(std::abs(int(p.samples.back())), 64);
    }
  }
  EXPECT_LE(bytes, 5u * 1024 * 1024);
}

TEST(SoundFiles, TheGunsSoundDifferentFromEachOther) {
  std::string error;
  vk::SoundBank bank = vk::SoundBank::load(kSoundDir, error);
  std::vector<Sound> guns = {Sound::GunPistol,  Sound::GunSmg,   Sound::GunCarbine,
                             Sound::GunShotgun, Sound::GunRifle, Sound::GunLmg};
  for (size_t a = 0; a < guns.size(); ++a)
    for (size_t b = a + 1; b < guns.size(); ++b)
      EXPECT_NE(bank.pcm(guns[a]).samples, bank.pcm(guns[b]).samples)
          << vk::soundName(guns[a]) << " = " << vk::soundName(guns[b]);
}

TEST(SoundFiles, ABrokenOrMissingFileSilencesOnlyItsOwnSound) {
  vktest::TempDir dir;
  for (const char* name : {"click", "hurt"})
    std::filesystem::copy_file(kSoundDir / (std::string(name) + ".wav"), dir.path / (std::string(name) + ".wav"));
  std::ofstream(dir.path / "hit.wav") << "RIFF not really";
  std::string error;
  vk::SoundBank bank = vk::SoundBank::load(dir.path, error);
  EXPECT_FALSE(bank.pcm(Sound::Click).samples.empty());
  EXPECT_FALSE(bank.pcm(Sound::Hurt).samples.empty());
  EXPECT_TRUE(bank.pcm(Sound::Hit).samples.empty());
  EXPECT_NE(error.find("hit.wav"), std::string::npos) << error;
  EXPECT_NE(error.find("gun_pistol.wav"), std::string::npos) << error;
  EXPECT_EQ(error.find("click.wav"), std::string::npos) << error;
}

TEST(SoundFiles, TheFolderIsBesideTheScenes) {
  EXPECT_EQ(vk::soundDirectory({"/x/assets/scenes"}), std::filesystem::path("/x/assets/sounds"));
  EXPECT_EQ(vk::soundDirectory({"/x/assets/scenes/", "/y"}), std::filesystem::path("/x/assets/sounds"));
}

// ------------------------------------------------------------------ the device

constexpr int kRate = 44100;

// A bank of steady tones, so what comes out can be measured: a game one-shot (the pistol), an
// interface one-shot (the click), a game loop (the ambient bed) and an interface loop (the music).
vk::SoundBank toneBank() {
  vk::SoundBank bank;
  auto tone = [](double seconds, double hz) {
    vk::Pcm p;
    p.rate = kRate;
    for (int i = 0; i < int(seconds * kRate); ++i)
      p.samples.push_back(int16_t(12000 * std::sin(2 * M_PI * hz * i / kRate)));
    return p;
  };
  bank.pcm(Sound::GunPistol) = tone(1.0, 500);
  bank.pcm(Sound::Click) = tone(1.0, 700);
  bank.pcm(Sound::Ambient) = tone(0.1, 300);
  bank.pcm(Sound::Music) = tone(0.1, 400);
  return bank;
}

struct Heard {
  double left = 0, right = 0;  // RMS of each channel
  double both() const { return std::sqrt((left * left + right * right) / 2); }
  bool silent() const { return left == 0 && right == 0; }
};

struct LoopbackTest : ::testing::Test {
  std::unique_ptr<vk::Audio> audio;
  void SetUp() override {
    std::string error;
    audio = vk::Audio::openLoopback(toneBank(), kRate, error);
    if (!audio) GTEST_SKIP() << error;
  }
  // Renders `seconds` and measures all but its first 20 ms (gain changes ramp in).
  Heard listen(double seconds = 0.1) {
    int frames = int(seconds * kRate), skip = kRate / 50;
    std::vector<float> buf(size_t(frames) * 2);
    audio->render(buf.data(), frames);
    Heard h;
    for (int i = skip; i < frames; ++i) {
      h.left += double(buf[size_t(2 * i)]) * buf[size_t(2 * i)];
      h.right += double(buf[size_t(2 * i + 1)]) * buf[size_t(2 * i + 1)];
    }
    h.left = std::sqrt(h.left / (frames - skip));
    h.right = std::sqrt(h.right / (frames - skip));
    return h;
  }
  Heard shotAt(vk::Vec3 at) {
    std::string error;
    audio = vk::Audio::openLoopback(toneBank(), kRate, error);
    audio->playAt(Sound::GunPistol, at, 1);
    return listen();
  }
};

TEST_F(LoopbackTest, APositionedShotPansToItsSideAndFallsWithDistance) {
  Heard ahead = shotAt({0, 0, 5}), right = shotAt({5, 0, 0}), left = shotAt({-5, 0, 0});
  EXPECT_NEAR(ahead.left, ahead.right, 0.05 * ahead.both());
  EXPECT_GT(right.right, 1.5 * right.left);
  EXPECT_GT(left.left, 1.5 * left.right);
  EXPECT_NEAR(right.right, left.left, 0.05 * right.right);

  Heard here = shotAt({0, 0, 0}), near = shotAt({0, 0, vk::Audio::kFullDistance});
  EXPECT_NEAR(near.both(), here.both(), 0.05 * here.both());  // full gain close by
  double previous = here.both();
  for (float d : {6.0f, 12.0f, 24.0f, 48.0f}) {
    double g = shotAt({0, 0, d}).both();
    EXPECT_LT(g, 0.8 * previous) << d << " m";
    previous = g;
  }
  EXPECT_NEAR(shotAt({0, 0, 12}).both() / here.both(), 0.25, 0.05);  // a quarter at four times as far
  EXPECT_FALSE(shotAt({NAN, 0, 0}).silent());                        // a bad position plays where the listener is
}

TEST_F(LoopbackTest, EverythingFollowsTheMasterVolumeAndZeroIsSilence) {
  audio->play(Sound::GunPistol);
  audio->play(Sound::Click);
  audio->setLoop(Sound::Ambient, true);
  audio->setLoop(Sound::Music, true);
  Heard full = listen();
  audio->setMasterVolume(0.5f);
  listen(0.05);  // the change ramps in
  Heard half = listen();
  EXPECT_NEAR(half.both(), 0.5 * full.both(), 0.05 * full.both());
  audio->setMasterVolume(0);
  listen(0.05);
  EXPECT_TRUE(listen().silent());
  for (float bad : {-1.0f, 7.0f, NAN}) {
    audio->setMasterVolume(bad);
    EXPECT_GE(audio->masterVolume(), 0.0f);
    EXPECT_LE(audio->masterVolume(), 1.0f);
  }
}

TEST_F(LoopbackTest, PauseHoldsGameSoundsButNotTheInterface) {
  audio->play(Sound::GunPistol);
  audio->setLoop(Sound::Ambient, true);
  EXPECT_FALSE(listen().silent());
  audio->setGamePaused(true);
  listen(0.05);
  EXPECT_TRUE(listen().silent());
  audio->play(Sound::GunPistol);  // a game sound asked for while paused is dropped
  EXPECT_TRUE(listen().silent());
  audio->play(Sound::Click);  // a button click is heard
  EXPECT_FALSE(listen().silent());
  audio->setGamePaused(false);
  listen(0.9);  // the click has ended; the held shot and the bed go on
  EXPECT_FALSE(listen().silent());
  audio->setLoop(Sound::Ambient, false);
  listen(0.6);  // the shot's second that was left
  EXPECT_EQ(audio->playing(), 0);
  EXPECT_TRUE(listen().silent());

  audio->setGamePaused(true);  // a bed switched on during the pause starts at resume
  audio->setLoop(Sound::Ambient, true);
  EXPECT_TRUE(listen().silent());
  audio->setGamePaused(false);
  EXPECT_FALSE(listen().silent());
}

TEST_F(LoopbackTest, LoopsRunUntilSwitchedOffAndOneShotsEnd) {
  audio->setLoop(Sound::Music, true);
  audio->setLoop(Sound::Music, true);  // again: still one voice
  listen(0.5);                         // five times its length
  Heard on = listen();
  EXPECT_GT(on.both(), 0.05);
  audio->setLoop(Sound::Music, false);
  EXPECT_FALSE(audio->loopOn(Sound::Music));
  listen(0.05);
  EXPECT_TRUE(listen().silent());
  audio->setLoop(Sound::GunPistol, true);  // a one-shot never loops
  EXPECT_FALSE(audio->loopOn(Sound::GunPistol));

  audio->play(Sound::Click);
  EXPECT_EQ(audio->playing(), 1);
  listen(1.1);
  EXPECT_EQ(audio->playing(), 0);
}

TEST_F(LoopbackTest, WhenAllVoicesAreBusyTheOldestGivesWay) {
  for (int i = 0; i < vk::Audio::kVoices + 5; ++i) audio->play(Sound::GunPistol, 1);
  EXPECT_EQ(audio->playing(), vk::Audio::kVoices);
  std::vector<float> buf(512 * 2);
  audio->render(buf.data(), 512);
  for (float v : buf) EXPECT_TRUE(std::isfinite(v));
  audio->play(Sound::Hit);  // a sound with no samples plays nothing, takes no voice
  audio->play(Sound::Click, 0);
  EXPECT_EQ(audio->playing(), vk::Audio::kVoices);
}

TEST(Audio, ABusyMomentOfTheRealSoundsStaysUnderFullScale) {
  // The player's heaviest gun, a hurt, two enemies firing close by, the reload and every game
  // loop at once: the mix must not reach full scale, where the output would clip.
  std::string error;
  vk::SoundBank bank = vk::SoundBank::load(kSoundDir, error);
  std::unique_ptr<vk::Audio> audio = vk::Audio::openLoopback(bank, kRate, error);
  if (!audio) GTEST_SKIP() << error;
  for (Sound loop : {Sound::Ambient, Sound::Heartbeat, Sound::SlowMotion}) audio->setLoop(loop, true);
  float peak = 0;
  std::vector<float> buf(size_t(kRate) * 2);
  for (Sound gun : {Sound::GunShotgun, Sound::GunRifle, Sound::GunLmg}) {
    audio->play(gun);
    audio->play(Sound::Hurt);
    audio->playAt(Sound::GunCarbine, {2, 0, 2}, 1);
    audio->playAt(Sound::GunCarbine, {-2, 0, 1}, 1);
    audio->play(Sound::ReloadOut);
    audio->render(buf.data(), kRate / 2);
    for (size_t i = 0; i < size_t(kRate); ++i) peak = std::max(peak, std::fabs(buf[i]));
  }
  EXPECT_LT(peak, 0.99f);
  EXPECT_GT(peak, 0.3f);
}

TEST(Audio, ADeviceOrNotItKeepsItsStateAndSaysWhyItIsSilent) {
  // A CI box has no sound card: open() must still give a working, silent Audio.
  std::string note;
  std::unique_ptr<vk::Audio> audio = vk::Audio::open(toneBank(), note);
  ASSERT_TRUE(audio);
  if (!audio->hasDevice()) {
    EXPECT_EQ(note.rfind("no sound: ", 0), 0u) << note;
  } else {
    EXPECT_EQ(note, "");
  }
  audio->playAt(Sound::GunPistol, {1, 0, 0}, 1);
  audio->setLoop(Sound::Ambient, true);
  audio->setGamePaused(true);
  audio->setMasterVolume(0.25f);
  EXPECT_TRUE(audio->loopOn(Sound::Ambient));
  EXPECT_TRUE(audio->gamePaused());
  EXPECT_FLOAT_EQ(audio->masterVolume(), 0.25f);
  if (!audio->hasDevice()) {
    EXPECT_EQ(audio->playing(), 0);
  }
}

}  // namespace
#endif
