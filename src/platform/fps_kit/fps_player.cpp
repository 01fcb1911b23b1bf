/*
 * Moves the player from input and handles its death. While alive, each update applies look input
 * first and then walks along the new facing through the character motor. applyDamage marks the
 * death and schedules deathFaded, which fires `onDeath`; until then and afterwards, updates just
 * drive the fade image.
 */
#include "platform/fps_kit/fps_player.h"

#include <algorithm>

#include "platform/fps_kit/player_input.h"
#include "platform/fps_kit/player_weapons.h"
#include "platform/fps_kit/weapon.h"
#include "platform/ui/ui.h"

namespace vk {

void FpsPlayer::onCreate() {
  instance = this;
  motor_.fitTo(gameObject());
}

void FpsPlayer::onUpdate() {
  if (dead) {
    // With a `deathFade` of 1.5, 0.6 s after death gives alpha 0.4. A fade of 0 or less goes black
    // at once, which also avoids dividing by zero.
    if (Image* fade = fadeImage.get())
      fade->alpha = deathFade > 0 ? std::clamp(float(gameTime() - diedAt_) / deathFade, 0.0f, 1.0f) : 1.0f;
    return;
  }
  PlayerInput& in = playerInput();
  float dt = deltaTime();
  Transform& t = transform();
  // Turn input is a rate and is scaled by the frame time; touch look is already in degrees, so it
  // is added as it is and cleared below to be applied once.
  float yaw = in.turnX() * lookSpeed * dt + in.touchLookDegX;
  float pitchUp = in.turnY() * lookSpeed * dt + in.touchLookDegY;
  in.touchLookDegX = in.touchLookDegY = 0;
  if (yaw != 0) t.setEulerAngles(t.eulerAngles() + Vec3{0, yaw, 0});
  if (pitchUp != 0 && cameraObject) {
    pitch_ = std::clamp(pitch_ - pitchUp, -80.0f, 80.0f);
    cameraObject->transform().localRotation = fromEuler({pitch_, 0, 0});
  }
  // Dropping the height and normalizing keeps walking level and at full speed even if the body is
  // tilted.
  Vec3 fwd = normalize(Vec3{t.forward().x, 0, t.forward().z});
  Vec3 right = normalize(Vec3{t.right().x, 0, t.right().z});
  // Keys, stick and pad add up; together they never walk faster than one of them alone.
  Vec3 walk = right * in.walkX() + fwd * in.walkZ();
  // Full forward plus full sideways has length 1.41 and is cut to 1; shorter input is left alone,
  // so a half-tilted stick walks at half speed.
  if (float l = length(walk); l > 1) walk = walk / l;
  motor_.stepHeight = stepHeight;
  motor_.move(gameObject(), walk * (moveSpeed * dt), dt, gravity, in.jumpPressed ? jumpSpeed : 0);
  in.jumpPressed = false;
}

void FpsPlayer::applyDamage(float amount) {
  // A NaN amount would turn the hit points into NaN, which fails the `> 0` test below and would
  // count as a death.
  if (dead || !std::isfinite(amount)) return;
  hitPoints -= amount;
  if (hitPoints > 0) return;
  dead = true;
  diedAt_ = gameTime();
  if (deathSound) deathSound->setActive(true);
  invoke("deathFaded", deathFade);
}

// At 25 hit points this deals 26. The floor of 0 keeps the damage positive, so a player whose hit
// points were already set below 0 still goes through the death.
void FpsPlayer::die() { applyDamage(std::max(hitPoints, 0.0f) + 1); }

void FpsPlayer::deathFaded() { onDeath.invoke(); }

void FpsPlayer::describe(ClassBuilder<FpsPlayer>& c) {
  c.field("maxHitPoints", &FpsPlayer::maxHitPoints)
      .field("hitPoints", &FpsPlayer::hitPoints)
      .field("moveSpeed", &FpsPlayer::moveSpeed)
      .field("lookSpeed", &FpsPlayer::lookSpeed)
      .field("jumpSpeed", &FpsPlayer::jumpSpeed)
      .field("gravity", &FpsPlayer::gravity)
      .field("stepHeight", &FpsPlayer::stepHeight)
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
