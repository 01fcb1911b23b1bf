#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "host/window/mixer.h"

namespace {

TEST(SoundSynth, EverySoundIsAudibleBoundedAndClickFree) {
  for (int i = 0; i < vk::kSoundCount; ++i) {
    auto s = vk::Sound(i);
    SCOPED_TRACE(std::string(vk::soundName(s)));
    std::vector<float> a = vk::synthesize(s, 44100);
    ASSERT_GT(a.size(), 44100u / 20);  // at least 50 ms
    EXPECT_LT(a.size(), 44100u * 2);
    EXPECT_EQ(a.front(), 0.0f);
    EXPECT_EQ(a.back(), 0.0f);
    float peak = 0;
    for (float v : a) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.1f);
    EXPECT_LE(peak, 1.0f);
    EXPECT_EQ(a, vk::synthesize(s, 44100));  // deterministic
  }
  EXPECT_TRUE(vk::synthesize(vk::Sound::Shot, 0).empty());
}

TEST(Mixer, MasterVolumeScalesAndZeroIsSilence) {
  vk::Mixer loud(8000), quiet(8000), muted(8000);
  quiet.setMasterVolume(0.5f);
  muted.setMasterVolume(0);
  std::vector<float> a(400), b(400), c(400);
  for (auto* m : {&loud, &quiet, &muted}) m->play(vk::Sound::EnemyDeath);
  loud.mix(a.data(), a.size());
  quiet.mix(b.data(), b.size());
  muted.mix(c.data(), c.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_FLOAT_EQ(b[i], a[i] * 0.5f);
    EXPECT_EQ(c[i], 0.0f);
  }
  for (float bad : {-1.0f, 7.0f, NAN}) {
    loud.setMasterVolume(bad);
    EXPECT_GE(loud.masterVolume(), 0.0f);
    EXPECT_LE(loud.masterVolume(), 1.0f);
  }
}

TEST(Mixer, VoicesEndAndTheOldestGivesWayWhenAllAreBusy) {
  vk::Mixer m(8000);
  m.play(vk::Sound::Hit);
  EXPECT_EQ(m.playing(), 1);
  std::vector<float> buf(m.samples(vk::Sound::Hit).size());
  m.mix(buf.data(), buf.size());
  EXPECT_EQ(m.playing(), 0);
  EXPECT_EQ(buf, m.samples(vk::Sound::Hit));

  for (int i = 0; i < vk::Mixer::kVoices + 3; ++i) m.play(vk::Sound::Shot);
  EXPECT_EQ(m.playing(), vk::Mixer::kVoices);
  std::vector<float> loud(64);
  m.mix(loud.data(), loud.size());
  for (float v : loud) EXPECT_LE(std::fabs(v), 1.0f);  // many voices clip, never overflow
}

}  // namespace
