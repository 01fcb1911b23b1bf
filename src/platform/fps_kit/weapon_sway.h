// Weapon sway: the weapon rig lags a little behind the view when the player turns, then settles
// back to its rest position, and bobs while the player walks (side to side once a stride, dipping
// at each footfall, growing and fading with the walking input). Disabling
// it (pause) puts the rig back at rest at once.
#pragma once

#include "platform/engine/engine.h"

namespace vk {

class WeaponSway : public Component {
 public:
  float amount = 0.02f;      // offset per unit of look input
  float maxAmount = 0.06f;   // largest offset on each axis
  float smooth = 6;          // how fast the rig follows its target (per second)
  float bobAmount = 0.012f;  // side-to-side reach of the walking bob; half of it up and down
  float bobRate = 1.6f;      // strides a second at full walking input

  void onCreate();
  static constexpr int updateOrder = UpdateOrder::kFollow;
  void onUpdate();
  void onDisable();

  static void describe(ClassBuilder<WeaponSway>& c);

 private:
  Vec3 rest_;
  float bobPhase_ = 0;   // radians; one stride is 2 pi
  float bobWeight_ = 0;  // 0 standing .. 1 walking, eased
};

}  // namespace vk
