/*
 * Sends sound cues through a replaceable player function and lets a component trigger its cue on
 * enable or by a call.
 */
#include "platform/media/sound.h"

namespace vk {

std::function<void(SoundCue, float)>& soundPlayer() {
  static std::function<void(SoundCue, float)> player;
  return player;
}

void playSound(SoundCue cue, float gain) {
  if (auto& p = soundPlayer()) p(cue, gain);
}

void SoundSource::onEnable() {
  if (playOnEnable) play();
}

void SoundSource::play() {
  // Counted even when no player is installed, so headless runs see the same number.
  ++playCount;
  playSound(sound, volume);
}

void SoundSource::describe(ClassBuilder<SoundSource>& c) {
  c.field("sound", &SoundSource::sound)
      .field("volume", &SoundSource::volume)
      .field("playOnEnable", &SoundSource::playOnEnable)
      .field("playCount", &SoundSource::playCount)
      .method("play", &SoundSource::play);
}

VK_REGISTER_COMPONENT(SoundSource)

}  // namespace vk
