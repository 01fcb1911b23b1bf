// The autoplay player: one decision per step from what the screen shows, then the frames that
// decision takes. It finds buttons by their scene paths and presses them as the driver's `tap`
// does, aims by turning the view with the kit's look input until the enemy sits under the
// crosshair, and holds the trigger while it does.
//
// Invariant: the bot never writes game state. Its only ways in are the driver's commands (tap,
// die, network, frames) and the kit's PlayerInput; it tells the ledger what it pressed so that
// the ledger can hold the game's writes against it.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "host/game_names.h"
#include "host/headless/driver.h"
#include "tools/autoplay/ledger.h"

namespace vk {

class Bot {
 public:
  Bot(Driver& driver, Ledger& ledger, uint64_t seed, const GameNames& names);

  // One decision and its frames. `finishing`: enough levels played; head home and quit.
  void step(bool finishing);

 private:
  double uniform() { return double(rng_() >> 11) * 0x1.0p-53; }
  bool chance(double p) { return uniform() < p; }
  int below(int n) { return int(uniform() * n); }

  bool shown(std::string_view path) const;
  std::string label(std::string_view path) const;
  void tap(std::string_view path);
  void frames(int n);
  void idle(int n);  // lets go of every control, then runs n frames

  void boot();
  void menu(bool finishing);
  void gunPanel();
  void levelPanel();
  void gameplay(bool finishing);
  void fight();
  void steerAround(GameObject& camera, const std::string& target, Vec3 aimAt);
  void newScene();

  Driver& driver_;
  Ledger& ledger_;
  GameNames names_;
  std::mt19937_64 rng_;

  std::string scene_;
  int sceneStarts_ = 0;  // a reload of the same scene is a new scene too
  bool adWasUp_ = false;
  // Menu visit.
  int extras_ = 0;       // side trips left before play
  int storeOffers_ = 0;  // offers left to take on this store visit
  bool settingsToggled_ = false, privacyTapped_ = false;
  bool inGunPanel_ = false, inLevelPanel_ = false;
  int gunScan_ = 0, bestGun_ = 0, gunSteps_ = 0;
  bool gunAdTried_ = false, gunBackTaken_ = false, pickRandomGun_ = false;
  int randomGun_ = -1;
  int levelTarget_ = 0, levelSteps_ = 0;
  bool levelBackTaken_ = false;
  // Level.
  int doubles_ = 0, doublesWanted_ = 0;
  bool skipTried_ = false, panelSeen_ = false;
  double dieAt_ = -1, pauseAt_ = -1;
  std::string target_;
  double targetSince_ = 0;
  float steerSide_ = 1;  // which way round an obstacle the bot goes: it keeps to one side
};

}  // namespace vk
