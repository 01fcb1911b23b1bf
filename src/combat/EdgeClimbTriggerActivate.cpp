/*
 * Entering sets the collider's enabled state rather than toggling it, so repeated entries leave a
 * collider that is already on as it is.
 */
#include "combat/EdgeClimbTriggerActivate.h"

void EdgeClimbTriggerActivate::onTriggerEnter(vk::Collider&) { triggerToActivate->setEnabled(true); }

void EdgeClimbTriggerActivate::describe(vk::ClassBuilder<EdgeClimbTriggerActivate>& c) {
  c.field("triggerToActivate", &EdgeClimbTriggerActivate::triggerToActivate)
      .note(
          "triggerToActivate: The box collider to reactivate (set in inspector by dragging trigger object over "
          "this field).");
}

VK_REGISTER_COMPONENT(EdgeClimbTriggerActivate)
