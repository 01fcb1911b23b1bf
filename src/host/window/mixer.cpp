/*
 * Synthesizes every sound once at construction; play() then points a voice at one of those
 * buffers, and mix() sums the voices, advances them and frees the finished ones. Voices hold plain
 * pointers into sounds_, so its buffers must stay put while anything plays.
 */
#include "host/window/mixer.h"

#include <algorithm>
#include <cmath>

namespace vk {

Mixer::Mixer(int sampleRate) : rate_(sampleRate) {
  for (int i = 0; i < kSoundCount; ++i) sounds_[size_t(i)] = synthesize(Sound(i), sampleRate);
}

void Mixer::play(Sound s, float gain) {
  const std::vector<float>& buf = sounds_[size_t(s)];
  // Written as !(gain > 0) so that NaN is refused along with zero and negative gains.
  if (buf.empty() || !(gain > 0)) return;
  Voice* slot = &voices_[0];
  for (Voice& v : voices_) {
    if (!v.samples) { slot = &v; break; }
    if (v.started < slot->started) slot = &v;
  }
  *slot = Voice{&buf, 0, std::min(gain, 4.0f), ++plays_};
}

void Mixer::setMasterVolume(float v) { master_ = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

int Mixer::playing() const {
  return int(std::count_if(voices_.begin(), voices_.end(), [](const Voice& v) { return v.samples; }));
}

void Mixer::mix(float* out, size_t frames) {
  std::fill(out, out + frames, 0.0f);
  for (Voice& v : voices_) {
    if (!v.samples) continue;
    // Cannot wrap: a voice that reaches its end is freed below, so pos is less than the size here.
    size_t n = std::min(frames, v.samples->size() - v.pos);
    const float* src = v.samples->data() + v.pos;
    for (size_t i = 0; i < n; ++i) out[i] += src[i] * v.gain;
    v.pos += n;
    if (v.pos >= v.samples->size()) v.samples = nullptr;
  }
  for (size_t i = 0; i < frames; ++i) out[i] = std::clamp(out[i] * master_, -1.0f, 1.0f);
}

}  // namespace vk
