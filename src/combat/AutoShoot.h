// Auto-fire: once a frame, after all movement, the view ray of the player's held weapon (its
// range and hit mask; unarmed, 50 units against layers 0 and 13) is cast, and while it rests on
// an enemy the weapon set's current weapon gets the message "Fire". An enemy is what the hit
// object carries: a tactical hit box, a kit enemy character, or a body part (which counts through
// its enemy reference, replacing the character test). The weapon keeps its own rate of fire;
// this component only decides, frame by frame, whether to pull the trigger.
//
// The unarmed mask is forced back to 8193 at creation, so a scene cannot change it.
#pragma once

#include <cstdint>

#include "zk/ZK_Behaviour.h"

namespace vk {
class FpsPlayer;
}

class AutoShoot : public ZK::ZK_Behaviour {
 public:
  static inline vk::Ref<AutoShoot> GlobalRefrence;  // filled lazily by Instance()
  bool canUse = false;
  float unarmedCrosshairRange = 50;
  uint32_t unarmedCrosshairMask = 8193;  // layers 0 and 13
  vk::TransformRef mainCamTransform;
  vk::Ref<vk::FpsPlayer> player;

  // The first AutoShoot on an active object when none is remembered (or it was destroyed).
  static AutoShoot* Instance();

  void onCreate();
  void onLateUpdate();

  static const ZK::AttributeTable& attributes();
  static void describe(vk::ClassBuilder<AutoShoot>& c);
};
