// A hit box on a soldier's body: a collider's object that takes the player's hits for its soldier,
// scaled by `multiplier` (a head more than a limb). A hit box without a soldier takes nothing but
// still counts as an enemy to whoever aims at it.
#pragma once

#include "platform/engine/engine.h"

namespace vk {

class Soldier;

class HitBox : public Component {
 public:
  Ref<Soldier> soldier;
  float multiplier = 1;

  bool applyDamage(float amount);  // true when it killed the soldier
  void takeDamage(float amount) { applyDamage(amount); }

  static void describe(ClassBuilder<HitBox>& c);
};

}  // namespace vk
