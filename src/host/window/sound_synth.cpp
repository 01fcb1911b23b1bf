/*
 * Generates short sound effects as mono float samples, with no files involved. synthesize picks a
 * generator, limits its output to -1..1 and then fades the ends. The generators work sample by
 * sample from the time t in seconds, shaping sines and noise with exponential decays, so pitch and
 * length stay the same at any sample rate.
 */
#include "host/window/sound_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vk {
namespace {

constexpr float kTwoPi = 6.28318530718f;

// An xorshift generator with a fixed seed: each new Noise repeats the same sequence, so a sound
// comes out identical every time. The state must not be zero, since it would then stay zero.
struct Noise {
  uint32_t state = 0x9e3779b9u;
  float next() {  // uniform in [-1, 1)
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return float(state) / 2147483648.0f - 1.0f;
  }
};

// Fades the first and last few milliseconds so the buffer starts and ends at zero.
void fadeEdges(std::vector<float>& s, int rate) {
  // At 48000 Hz this is 97 samples, about 2 ms. Half the length is the limit, so the two fades
  // never overlap.
  size_t n = std::min(s.size() / 2, size_t(rate / 500 + 1));
  for (size_t i = 0; i < n; ++i) {
    float g = float(i) / float(n);
    s[i] *= g;
    s[s.size() - 1 - i] *= g;
  }
  // Matters for a single sample, where n is 0 and the loop doesn't run.
  if (!s.empty()) s.front() = s.back() = 0;
}

std::vector<float> shot(int rate) {
  // A noise crack over a falling low thump.
  size_t n = size_t(rate * 0.22);
  std::vector<float> s(n);
  Noise noise;
  float phase = 0, low = 0;
  for (size_t i = 0; i < n; ++i) {
    float t = float(i) / float(rate);
    float f = 140.0f * std::exp(-t * 9.0f) + 45.0f;
    // The pitch falls from 185 Hz towards 45, so phase is summed step by step; sin(kTwoPi * f * t)
    // with a changing f would give the wrong pitch.
    phase += kTwoPi * f / float(rate);
    low += (noise.next() - low) * 0.35f;  // one-pole low-pass takes the hiss off the crack
    // The crack decays twice as fast as the thump: after 0.1 s about 6% of it is left, against
    // 25%.
    s[i] = 0.65f * low * std::exp(-t * 28.0f) + 0.5f * std::sin(phase) * std::exp(-t * 14.0f);
  }
  return s;
}

std::vector<float> hit(int rate) {
  // A short bright knock.
  size_t n = size_t(rate * 0.09);
  std::vector<float> s(n);
  Noise noise;
  for (size_t i = 0; i < n; ++i) {
    float t = float(i) / float(rate);
    float env = std::exp(-t * 60.0f);
    s[i] = env * (0.55f * std::sin(kTwoPi * 880.0f * t) + 0.3f * noise.next());
  }
  return s;
}

std::vector<float> enemyDeath(int rate) {
  // A falling square-ish groan.
  size_t n = size_t(rate * 0.6);
  std::vector<float> s(n);
  float phase = 0;
  for (size_t i = 0; i < n; ++i) {
    float t = float(i) / float(rate);
    // Falls from 380 Hz to about 131 Hz at the end of the 0.6 s.
    float f = 320.0f * std::exp(-t * 2.5f) + 60.0f;
    phase += kTwoPi * f / float(rate);
    float v = std::sin(phase) + 0.3f * std::sin(3 * phase);
    s[i] = 0.45f * v * std::exp(-t * 3.5f);
  }
  return s;
}

std::vector<float> completion(int rate) {
  // A rising major arpeggio, the last note held.
  const float notes[] = {523.25f, 659.25f, 783.99f, 1046.5f};
  const float step = 0.14f, last = 0.5f;
  size_t n = size_t(rate * (3 * step + last));
  std::vector<float> s(n);
  for (size_t i = 0; i < n; ++i) {
    float t = float(i) / float(rate);
    // At t = 0.3 this gives note 2, with local 0.02 s into it. From 0.56 s on the minimum holds
    // the last note and keeps the index inside the array.
    int k = std::min(3, int(t / step));
    float local = t - float(k) * step;
    // Measured from the start of the note, so each one is struck anew; the last decays more
    // slowly.
    float env = std::exp(-local * (k == 3 ? 5.0f : 12.0f));
    float f = notes[k];
    s[i] = 0.35f * env * (std::sin(kTwoPi * f * t) + 0.25f * std::sin(kTwoPi * 2 * f * t));
  }
  return s;
}

}  // namespace

std::string_view soundName(Sound s) {
  switch (s) {
    case Sound::Shot: return "shot";
    case Sound::Hit: return "hit";
    case Sound::EnemyDeath: return "enemy-death";
    case Sound::Completion: return "completion";
  }
  return "?";
}

// Returns an empty buffer for rates below 1000 and for values with no case.
std::vector<float> synthesize(Sound s, int sampleRate) {
  if (sampleRate < 1000) return {};
  std::vector<float> out;
  switch (s) {
    case Sound::Shot: out = shot(sampleRate); break;
    case Sound::Hit: out = hit(sampleRate); break;
    case Sound::EnemyDeath: out = enemyDeath(sampleRate); break;
    case Sound::Completion: out = completion(sampleRate); break;
  }
  for (float& v : out) v = std::clamp(v, -1.0f, 1.0f);
  fadeEdges(out, sampleRate);
  return out;
}

}  // namespace vk
