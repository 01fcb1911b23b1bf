#include "platform/fps_kit/touch_controls.h"

#include <algorithm>

#include "platform/engine/engine_core.h"
#include "platform/fps_kit/player_input.h"
#include "platform/fps_kit/player_weapons.h"

namespace vk {

void TouchControls::pressFire() {
  if (PlayerWeapons* w = weapons.get()) w->fireCurrent();
}

void TouchControls::pressJump() { playerInput().jumpPressed = true; }

void TouchControls::setMove(float x, float z) {
  PlayerInput& in = playerInput();
  in.moveX = std::clamp(x, -1.0f, 1.0f);
  in.moveZ = std::clamp(z, -1.0f, 1.0f);
}

void TouchControls::setLook(float x, float y) {
  PlayerInput& in = playerInput();
  in.lookX = std::clamp(x, -1.0f, 1.0f);
  in.lookY = std::clamp(y, -1.0f, 1.0f);
}

void TouchControls::onDisable() {
  if (!Engine::currentOrNull()) return;
  setMove(0, 0);
  setLook(0, 0);
  playerInput().fire = false;
}

void TouchControls::describe(ClassBuilder<TouchControls>& c) {
  c.field("movePad", &TouchControls::movePad)
      .field("lookPad", &TouchControls::lookPad)
      .field("fireButton", &TouchControls::fireButton)
      .field("jumpButton", &TouchControls::jumpButton)
      .field("weapons", &TouchControls::weapons)
      .method("pressFire", &TouchControls::pressFire)
      .method("pressJump", &TouchControls::pressJump);
}

VK_REGISTER_COMPONENT_AS(TouchControls, "TouchControls")

}  // namespace vk
