// The first-person kit's own enemy characters and the body parts that take their hits.
//
// An EnemyCharacter is an Enemy (enemy_base.h: hit points, sight, voice, dead replacement, death
// and its kill report, by default `callComplete` on the live "GameManager"). It turns toward the
// player it sees and shoots at its own rate. Body parts carry BodyPartDamage, which refers to its
// enemy (any kind) and scales the damage (a head more than a limb).
#pragma once

#include "platform/engine/engine.h"
#include "platform/fps_kit/damage.h"
#include "platform/fps_kit/enemy_base.h"

namespace vk {

class EnemyCharacter : public Enemy {
 public:
  EnemyCharacter() { killReportClass = "GameManager"; }

  float turnSpeed = 180;      // degrees per second
  float fireInterval = 1.5f;  // seconds between shots
  float shotDamage = 2;
  float accuracy = 0.4f;  // chance that a shot hits
  int shotsFired = 0;

  void onUpdate();

  static void describe(ClassBuilder<EnemyCharacter>& c);

 private:
  double nextShot_ = 0;
};

class BodyPartDamage : public DamageReceiver {
 public:
  Ref<Enemy> enemy;               // the enemy this part belongs to
  float multiplier = 1;           // head > 1 > limb
  bool slowMotionOnKill = false;  // a killing hit here plays the slow-motion effect

  // Returns true when this damage killed the enemy; nothing when `enemy` is not set.
  bool applyDamage(float amount) override;
  float damageMultiplier() const override { return multiplier; }

  static void describe(ClassBuilder<BodyPartDamage>& c);
};

}  // namespace vk
