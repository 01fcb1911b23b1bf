// A hit box on a soldier's body: a collider's object that takes the player's hits for its soldier,
// scaled by `multiplier` (a head more than a limb). A hit box without a soldier takes nothing but
// still counts as an enemy to whoever aims at it.
#pragma once

#include "platform/engine/engine.h"
#include "platform/fps_kit/damage.h"

namespace vk {

class Soldier;

class HitBox : public DamageReceiver {
 public:
  Ref<Soldier> soldier;
  float multiplier = 1;

  bool applyDamage(float amount) override;  // true when it killed the soldier
  float damageMultiplier() const override { return multiplier; }

  static void describe(ClassBuilder<HitBox>& c);
};

}  // namespace vk
