// Plays the game's sounds from what the kits already count and show, without the kits knowing.
//
// Each rule names a component class and one of its registered fields, the change to watch for
// and what it sounds: a player weapon's `shotsFired` going up is a shot of the current gun, its
// `ammo` running out and coming back the two halves of the reload, an enemy's or soldier's shots
// and death sound where they stand (around the main camera), their `hitPoints` going down the hit
// marker, the player's going down a hurt, the player's `deathSound` object or the gameplay
// controller's `completeSound` or `levelFailMenu` being shown the death and the stings. The rules
// are data, in one table (sound_watch.cpp); classes or fields that are not in the build simply
// never match. Reading goes through the registry's printed values, so nothing of the game changes.
// The first look at a component only records it: a scene that starts with counters set plays
// nothing.
//
// Beside the one-shots, each frame sets what goes on: the game is paused while the time scale is
// 0 or the gameplay controller's pause panel shows; the menu scene has its music, a level (a
// scene with the first-person player) its ambient bed, a heartbeat under 30 % of the player's
// hit points, a low drone while the time scale is slowed. Footsteps follow the player's walking:
// one for every stride of ground covered, left and right in turn, so their pace is the speed.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/game_names.h"
#include "host/window/audio.h"
#include "platform/engine/engine_core.h"
#include "platform/media/sound.h"

namespace vk {

class SoundWatch {
 public:
  static constexpr float kStride = 1.6f;     // metres of ground between two footsteps
  static constexpr float kLowHealth = 0.3f;  // share of the hit points that starts the heartbeat

  // The kits' rules always; the game's controller, panels and menu scene by the names the app
  // hands over (none: those sounds stay silent).
  explicit SoundWatch(const GameNames& names = {});

  // Once a frame, after the game's updates (the draw phase).
  void update(Engine& engine, SoundOut& out);
  // A cue the game asked for (playSound, SoundSource).
  void cue(SoundCue c, float gain, SoundOut& out) const;

  // The shot of a player weapon slot: 0 to 2 the kit's pistol, grenade and knife, 3 onward the
  // menu's guns, whose sounds the gun table (guns.json) names; the pistol's for a name it lacks.
  static Sound gunSound(int slot);

 private:
  enum class Change { Rises, Falls, BecomesTrue, ObjectShown, EmptiesOrRefills };
  enum class Act { PlayerGun, Reload, FoeShot, FoeHit, FoeDeath, PlayerHurt, Plain };  // what a change sounds
  struct Rule {
    std::string cls, field;
    Change change;
    Act act;
    Sound sound = Sound::Hit;  // for Plain
  };

  void steps(Engine& engine, SoundOut& out, bool paused);

  std::vector<Rule> rules_;
  std::string controller_, pausePanel_, menuScene_;  // the game's, as handed over

  std::map<std::pair<uint64_t, int>, std::string> last_;  // (component, rule) -> value seen
  Sound gun_ = Sound::GunPistol;                          // the current gun's shot
  bool havePlayer_ = false;
  Vec3 lastPlayer_{};
  float stride_ = 0;
  bool rightFoot_ = false;
};

}  // namespace vk
