// What every kind of enemy does last when it dies: its dead replacement takes its place (same
// position and rotation) and the living body goes.
#pragma once

#include "platform/engine/engine.h"

namespace vk {

inline void swapForDeadReplacement(GameObject& self, const ObjRef& replacement) {
  if (GameObject* body = replacement.get()) {
    body->transform().setPosition(self.transform().position());
    body->transform().setRotation(self.transform().rotation());
    body->setActive(true);
  }
  self.setActive(false);
}

}  // namespace vk
