// Plays the game's sound cues from what the kits already count, without the kits knowing.
//
// Each rule names a component class and one of its registered fields, the change to watch for
// and the cue it sounds: a weapon's `shotsFired` going up is a shot, an enemy's `hitPoints`
// going down a hit, its `dead` turning true a death, the gameplay controller's `completeSound`
// object being shown the completion. The rules are data, in one table (sound_watch.cpp), the
// kits' classes by their own names and the game's controller by the name the app hands over;
// classes or fields that are not in the build simply never match. Reading goes through the
// registry's printed values, so nothing of the game changes. The first look at a component
// only records it: a scene that starts with counters set plays nothing.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/game_names.h"
#include "platform/engine/engine_core.h"
#include "platform/media/sound.h"

namespace vk {

class SoundWatch {
 public:
  using Play = std::function<void(SoundCue, float gain)>;
  enum class Change { Rises, Falls, BecomesTrue, ObjectShown };
  struct Rule {
    std::string cls, field;
    Change change;
    SoundCue cue;
    float gain;
  };
  explicit SoundWatch(const GameNames& names = {});
  // Once a frame, after the game's updates (the draw phase).
  void update(Engine& engine, const Play& play);

 private:
  std::vector<Rule> rules_;
  std::map<std::pair<uint64_t, int>, std::string> last_;  // (component, rule) -> value seen
};

}  // namespace vk
