/*
 * IsVisible is the only link between the timer, the outside caller and the marker: they write the
 * flag, and the late update copies it to the marker when the two differ.
 */
#include "combat/DetectorTag.h"

void DetectorTag::onEnable() { gameObject().setLayer(24); }

void DetectorTag::onLateUpdate() {
  if (vk::GameObject* marker = ActionObject.get())
    if (marker->activeSelf() != IsVisible) marker->setActive(IsVisible);
}

void DetectorTag::Fade() {
  // Hits at 0 s and 0.5 s leave one call, due at 0.8 s.
  if (isInvoking("Deactivate")) return;
  invoke("Deactivate", 0.8f);
}

void DetectorTag::Deactivate() {
  if (IsVisible) IsVisible = false;
}

void DetectorTag::describe(vk::ClassBuilder<DetectorTag>& c) {
  c.field("IsVisible", &DetectorTag::IsVisible)
      .field("ActionObject", &DetectorTag::ActionObject)
      .field("NumberTag", &DetectorTag::NumberTag)
      .method("Fade", &DetectorTag::Fade)
      .method("Deactivate", &DetectorTag::Deactivate);
}

VK_REGISTER_COMPONENT(DetectorTag)
