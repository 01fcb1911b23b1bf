// A weapon of the first-person kit: one per slot object below the weapon rig. It fires when it
// receives the message "Fire", at most `rateOfFire` shots per second of the game clock and only
// with a round in the magazine; the shot is a hit ray from the aim transform (the camera) along
// its forward direction, `range` long, testing the layers of `hitMask`. An empty magazine starts
// a reload of `reloadTime` seconds, after which the magazine is full again.
//
// What the player sees of it: each shot kicks the slot's object back and up (`recoil` scales the
// kick; it settles within a quarter of a second) and a reload dips and tilts it, both on top of
// wherever the slot is placed; the shot is told to the screen as a muzzle flash, a tracer to where
// the ray ended, an impact there and, on anything that takes damage, a hit marker (media/effects.h).
//
// `held` says whether the player owns the weapon; a weapon that is not held is never made current
// (PlayerWeapons), but it fires like any other if something sends it "Fire".
#pragma once

#include <cstdint>

#include "platform/engine/engine.h"

namespace vk {

class Weapon : public Component {
 public:
  bool held = true;
  float range = 100;        // world units
  uint32_t hitMask = 8193;  // layers 0 and 13
  float rateOfFire = 5;     // shots per second
  int magazine = 30;        // rounds per magazine
  float reloadTime = 1.5f;  // seconds
  float damage = 34;        // per hit, before the body part's multiplier
  int ammo = -1;            // rounds left; -1 in a scene means a full magazine
  int shotsFired = 0;
  TransformRef aim;  // where shots start; the main camera when not set
  float recoil = 1;  // how hard a shot kicks the gun in view (0: not at all)

  void onStart();
  static constexpr int updateOrder = UpdateOrder::kPlayerWeapons;
  void onUpdate();
  void Fire();
  bool reloading() const { return reloadEnds_ >= 0; }
  // How far the running reload is, 0 to 1; -1 when none runs.
  float reloadProgress() const;
  // Seconds of the game clock since the last shot; a large number before the first.
  double sinceShot() const { return gameTime() - lastShotAt_; }

  static void describe(ClassBuilder<Weapon>& c);

 private:
  void startReload();
  void pose();
  void emitShot(Vec3 from, Vec3 dir);
  double nextShot_ = 0;
  double lastShotAt_ = -1e9;
  Vec3 poseOffset_;  // the kick and dip applied now
  Quat poseTurn_;
  double reloadEnds_ = -1;
};

}  // namespace vk
