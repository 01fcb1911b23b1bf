// A climb trigger: anything entering its volume switches another box collider back on (the
// entering collider is not examined). It never switches it off.
#pragma once

#include "platform/physics/physics.h"

class EdgeClimbTriggerActivate : public vk::Component {
 public:
  vk::Ref<vk::BoxCollider> triggerToActivate;

  void onTriggerEnter(vk::Collider& other);

  static void describe(vk::ClassBuilder<EdgeClimbTriggerActivate>& c);
};
