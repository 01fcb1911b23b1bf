// Weapon sway: the weapon rig lags a little behind the view when the player turns, then settles
// back to its rest position. Disabling it (pause) puts the rig back at rest at once.
#pragma once

#include "platform/engine/engine.h"

namespace vk {

class WeaponSway : public Component {
 public:
  float amount = 0.02f;     // offset per unit of look input
  float maxAmount = 0.06f;  // largest offset on each axis
  float smooth = 6;         // how fast the rig follows its target (per second)

  void onCreate();
  static constexpr int updateOrder = UpdateOrder::kFollow;
  void onUpdate();
  void onDisable();

  static void describe(ClassBuilder<WeaponSway>& c);

 private:
  Vec3 rest_;
};

}  // namespace vk
