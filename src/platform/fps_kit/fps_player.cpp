#include "platform/fps_kit/fps_player.h"

#include <algorithm>

#include "platform/fps_kit/player_input.h"
#include "platform/fps_kit/player_weapons.h"
#include "platform/fps_kit/weapon.h"
#include "platform/ui/ui.h"

namespace vk {

void FpsPlayer::onCreate() {
  instance = this;
  groundY_ = transform().position().y;
}

void FpsPlayer::onUpdate() {
  if (dead) {
    if (Image* fade = fadeImage.get())
      fade->alpha = deathFade > 0 ? std::clamp(float(gameTime() - diedAt_) / deathFade, 0.0f, 1.0f) : 1.0f;
    return;
  }
  PlayerInput& in = playerInput();
  float dt = deltaTime();
  Transform& t = transform();
  if (in.lookX != 0) t.setEulerAngles(t.eulerAngles() + Vec3{0, in.lookX * lookSpeed * dt, 0});
  if (in.lookY != 0 && cameraObject) {
    pitch_ = std::clamp(pitch_ - in.lookY * lookSpeed * dt, -80.0f, 80.0f);
    cameraObject->transform().localRotation = fromEuler({pitch_, 0, 0});
  }
  Vec3 p = t.position();
  if (grounded_) groundY_ = p.y;  // a teleport (spawn, script) moves the ground with it
  Vec3 fwd = normalize(Vec3{t.forward().x, 0, t.forward().z});
  Vec3 right = normalize(Vec3{t.right().x, 0, t.right().z});
  p += (right * in.moveX + fwd * in.moveZ) * (moveSpeed * dt);
  if (in.jumpPressed && grounded_) {
    verticalSpeed_ = jumpSpeed;
    grounded_ = false;
  }
  in.jumpPressed = false;
  if (!grounded_) {
    p.y += verticalSpeed_ * dt;
    verticalSpeed_ -= gravity * dt;
    if (p.y <= groundY_) {
      p.y = groundY_;
      verticalSpeed_ = 0;
      grounded_ = true;
    }
  }
  if (!(p == t.position())) t.setPosition(p);
}

void FpsPlayer::applyDamage(float amount) {
  if (dead || !std::isfinite(amount)) return;
  hitPoints -= amount;
  if (hitPoints > 0) return;
  dead = true;
  diedAt_ = gameTime();
  if (deathSound) deathSound->setActive(true);
  invoke("deathFaded", deathFade);
}

void FpsPlayer::die() { applyDamage(std::max(hitPoints, 0.0f) + 1); }

void FpsPlayer::deathFaded() { onDeath.invoke(); }

void FpsPlayer::describe(ClassBuilder<FpsPlayer>& c) {
  c.field("maxHitPoints", &FpsPlayer::maxHitPoints)
      .field("hitPoints", &FpsPlayer::hitPoints)
      .field("moveSpeed", &FpsPlayer::moveSpeed)
      .field("lookSpeed", &FpsPlayer::lookSpeed)
      .field("jumpSpeed", &FpsPlayer::jumpSpeed)
      .field("gravity", &FpsPlayer::gravity)
      .field("deathFade", &FpsPlayer::deathFade)
      .field("cameraObject", &FpsPlayer::cameraObject)
      .field("deathSound", &FpsPlayer::deathSound)
      .field("fadeImage", &FpsPlayer::fadeImage)
      .field("weapons", &FpsPlayer::weapons)
      .field("heldWeapon", &FpsPlayer::heldWeapon)
      .field("onDeath", &FpsPlayer::onDeath)
      .field("dead", &FpsPlayer::dead)
      .staticField("instance", &FpsPlayer::instance)
      .staticInstance(&FpsPlayer::instance)
      .method("applyDamage", &FpsPlayer::applyDamage)
      .method("die", &FpsPlayer::die)
      .method("deathFaded", &FpsPlayer::deathFaded)
      .note("First-person player: hit points, movement from input, death fade then onDeath.");
}

VK_REGISTER_COMPONENT_AS(FpsPlayer, "FpsPlayer")

}  // namespace vk
