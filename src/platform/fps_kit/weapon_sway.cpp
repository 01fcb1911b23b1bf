#include "platform/fps_kit/weapon_sway.h"

#include <algorithm>

#include "platform/fps_kit/player_input.h"

namespace vk {

void WeaponSway::onCreate() { rest_ = transform().localPosition; }

void WeaponSway::onUpdate() {
  const PlayerInput& in = playerInput();
  Vec3 target = rest_ + Vec3{std::clamp(-in.turnX() * amount, -maxAmount, maxAmount),
                             std::clamp(-in.turnY() * amount, -maxAmount, maxAmount), 0};
  Vec3& p = transform().localPosition;
  float k = std::clamp(smooth * deltaTime(), 0.0f, 1.0f);
  p = p + (target - p) * k;
}

void WeaponSway::onDisable() { transform().localPosition = rest_; }

void WeaponSway::describe(ClassBuilder<WeaponSway>& c) {
  c.field("amount", &WeaponSway::amount)
      .field("maxAmount", &WeaponSway::maxAmount)
      .field("smooth", &WeaponSway::smooth);
}

VK_REGISTER_COMPONENT_AS(WeaponSway, "WeaponSway")

}  // namespace vk
