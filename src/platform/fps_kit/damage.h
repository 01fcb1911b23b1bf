// What a shot can hurt. Body parts, hit boxes, every kind of enemy and the player are damage
// receivers: a weapon, an enemy's gun or a script deals damage to a receiver without knowing which
// kind it is, so a new kind of enemy (or of part) is one class and nothing else changes.
//
// A receiver decides alone what a hit does: a part scales it and passes it to its owner, an enemy
// or the player takes it off its hit points and dies at 0 or less. Damage to what is already dead
// does nothing and reports nothing.
#pragma once

#include "platform/engine/engine.h"

namespace vk {

class DamageReceiver : public Component {
 public:
  // Takes a hit of `amount`; returns true when this hit killed.
  virtual bool applyDamage(float amount) = 0;
  // The same for scene-wired events and `call`, which take no result.
  void takeDamage(float amount) { applyDamage(amount); }
  // How much a hit here counts for: above 1 on a weak spot (a head), which the player's hit
  // marker tells apart.
  virtual float damageMultiplier() const { return 1; }
};

// Deals damage to whatever a shot hit: the first damage receiver on the hit object.
// Returns true when the hit object can take damage.
bool dealDamage(GameObject& hit, float amount);

}  // namespace vk
