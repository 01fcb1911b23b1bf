/*
 * Moves the weapon rig about the rest position recorded on creation. Each update adds a walking
 * bob and a clamped look offset to that position, then eases the rig toward the sum. Disabling
 * also clears the bob.
 */
#include "platform/fps_kit/weapon_sway.h"

#include <algorithm>
#include <cmath>

#include "platform/fps_kit/player_input.h"

namespace vk {

void WeaponSway::onCreate() { rest_ = transform().localPosition; }

void WeaponSway::onUpdate() {
  const PlayerInput& in = playerInput();
  float dt = deltaTime();
  float walking = std::clamp(std::hypot(in.walkX(), in.walkZ()), 0.0f, 1.0f);
  bobWeight_ += (walking - bobWeight_) * std::clamp(8 * dt, 0.0f, 1.0f);
  // Without input the phase stands still while the weight fades, so the bob shrinks in place
  // before this reset.
  if (bobWeight_ < 1e-3f && walking == 0) bobPhase_ = 0;  // the next walk starts from the middle
  bobPhase_ = std::fmod(bobPhase_ + 2 * kPi * bobRate * walking * dt, 2 * kPi);
  Vec3 bob{std::sin(bobPhase_) * bobAmount, -std::abs(std::sin(bobPhase_)) * bobAmount * 0.5f, 0};
  Vec3 target = rest_ + bob * bobWeight_ +
                Vec3{std::clamp(-in.turnX() * amount, -maxAmount, maxAmount),
                     std::clamp(-in.turnY() * amount, -maxAmount, maxAmount), 0};
  Vec3& p = transform().localPosition;
  // At 60 frames a second a smooth of 6 closes 0.1 of the gap; the clamp keeps a long frame from
  // overshooting.
  float k = std::clamp(smooth * dt, 0.0f, 1.0f);
  p = p + (target - p) * k;
}

void WeaponSway::onDisable() {
  transform().localPosition = rest_;
  bobWeight_ = 0;
  bobPhase_ = 0;
}

void WeaponSway::describe(ClassBuilder<WeaponSway>& c) {
  c.field("amount", &WeaponSway::amount)
      .field("maxAmount", &WeaponSway::maxAmount)
      .field("smooth", &WeaponSway::smooth)
      .field("bobAmount", &WeaponSway::bobAmount)
      .field("bobRate", &WeaponSway::bobRate);
}

VK_REGISTER_COMPONENT_AS(WeaponSway, "WeaponSway")

}  // namespace vk
