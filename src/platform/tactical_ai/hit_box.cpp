/*
 * Scales a hit by the box's multiplier and passes it on to the soldier, whose answer is returned.
 */
#include "platform/tactical_ai/hit_box.h"

#include "platform/tactical_ai/soldier.h"

namespace vk {

bool HitBox::applyDamage(float amount) {
  Soldier* s = soldier.get();
  // With no soldier this is false: no kill.
  return s && s->applyDamage(amount * multiplier);
}

void HitBox::describe(ClassBuilder<HitBox>& c) {
  c.field("soldier", &HitBox::soldier)
      .field("multiplier", &HitBox::multiplier)
      .method("takeDamage", &HitBox::takeDamage);
}

VK_REGISTER_COMPONENT_AS(HitBox, "HitBox")

}  // namespace vk
