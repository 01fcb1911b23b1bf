// The game's sound cues: shot (the player's current gun), hit, enemy death, completion, fail,
// button click, reload, hurt, player death and footstep.
//
// Game code and kits call playSound(); the window back-end plays the cue at the master listener
// volume (and derives most sounds by itself from what the kits count: see
// host/window/sound_watch.h), the headless back-end plays nothing and writes nothing, so a
// run's trace is the same with or without sound. A SoundSource component plays its cue each
// time it becomes enabled and active, which is how a scene makes "show this object" sound.
#pragma once

#include <functional>
#include <string_view>

#include "platform/engine/engine.h"

namespace vk {

enum class SoundCue { Shot, Hit, EnemyDeath, Completion, Fail, Click, Reload, Hurt, PlayerDeath, Footstep };
template <>
struct EnumNames<SoundCue> {
  static constexpr std::pair<SoundCue, const char*> names[] = {{SoundCue::Shot, "Shot"},
                                                               {SoundCue::Hit, "Hit"},
                                                               {SoundCue::EnemyDeath, "EnemyDeath"},
                                                               {SoundCue::Completion, "Completion"},
                                                               {SoundCue::Fail, "Fail"},
                                                               {SoundCue::Click, "Click"},
                                                               {SoundCue::Reload, "Reload"},
                                                               {SoundCue::Hurt, "Hurt"},
                                                               {SoundCue::PlayerDeath, "PlayerDeath"},
                                                               {SoundCue::Footstep, "Footstep"}};
};

void playSound(SoundCue cue, float gain = 1.0f);
// The back-end that plays cues; empty in headless runs.
std::function<void(SoundCue, float)>& soundPlayer();

class SoundSource : public Component {
 public:
  SoundCue sound = SoundCue::Completion;
  float volume = 1;
  bool playOnEnable = true;
  int playCount = 0;  // times played so far, for scripts and inspectors
  void onEnable();
  void play();
  static void describe(ClassBuilder<SoundSource>& c);
};

}  // namespace vk
