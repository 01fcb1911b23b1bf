// A soldier's gun. Its firing cycle, one routine for the gun's life:
//   1. the kit's own steps: the gun is marked as firing, and a soldier standing on a cover spot
//      waits that spot's `wait` (peeking out);
//   2. then, when the soldier's body carries a cover state (found once, when the gun is created,
//      on the body transform named by the soldier's animator) and it says the soldier is in
//      cover, the cycle waits that state's whole current cover length, counted from this test;
//      the test is made once a cycle;
//   3. then, exactly as without that wait: when the soldier engages the player and still has a
//      line of sight, it fires one shot (a hit with chance `accuracy`);
//   4. the gun is marked as not firing and waits `fireInterval` before the next cycle.
// A dead soldier's gun ends its cycle.
#pragma once

#include "platform/engine/engine.h"
#include "platform/tactical_ai/cover_state.h"

namespace vk {

class Soldier;
class Animator;

class SoldierGun : public Component {
 public:
  Ref<Soldier> soldier;       // none: the soldier on this object
  Ref<Animator> animator;     // names the body; none: the animator on the soldier's object
  float fireInterval = 0.8f;  // seconds between cycles
  float shotDamage = 3;
  float accuracy = 0.35f;  // chance that a shot hits the player
  bool firing = false;
  int cycles = 0;  // firing cycles begun
  int shotsFired = 0;
  int coverHolds = 0;       // cycles that waited for the cover state
  float lastCoverHold = 0;  // length of the latest such wait
  float lastShotAt = -1;    // game clock of the latest shot; -1 before the first

  void onCreate();
  void onStart();
  bool hasCoverState() const { return cover_.alive(); }

  static void describe(ClassBuilder<SoldierGun>& c);

 private:
  Routine fireCycle();
  Ref<CoverState> cover_;
};

}  // namespace vk
