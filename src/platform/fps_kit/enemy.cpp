/*
 * Drives the kit's shooting enemy and passes hits on its body parts on to it. On each update a
 * living enemy asks look() for the player, turns toward them at a limited rate, and fires once it
 * roughly faces them and its interval has passed. A hit on a part is scaled and handed to the
 * enemy the part refers to, whose own applyDamage decides whether it dies.
 */
#include "platform/fps_kit/enemy.h"

#include <algorithm>
#include <cmath>

#include "platform/fps_kit/fps_player.h"
#include "platform/fps_kit/slow_motion.h"

namespace vk {

namespace {
float yawOf(Vec3 v) { return std::atan2(v.x, v.z) * kRadToDeg; }
// Brings an angle into -180 to 180 so a turn takes the short way round: 350 gives fmod(530, 360) =
// 170, less 180, so -10. fmod keeps the sign of its input, hence the added 360 for negatives.
float wrap180(float a) {
  a = std::fmod(a + 180.0f, 360.0f);
  if (a < 0) a += 360.0f;
  return a - 180.0f;
}
}  // namespace

void EnemyCharacter::onUpdate() {
  if (dead || hitPoints <= 0) return;
  // A player who died or left since the last look is lost at once.
  FpsPlayer* seen = look() ? livePlayer() : nullptr;
  if (!seen) return;
  FpsPlayer& p = *seen;
  Transform& t = transform();
  Vec3 e = t.eulerAngles();
  float off = wrap180(yawOf(p.transform().position() - t.position()) - e.y);
  float step = turnSpeed * deltaTime();
  // The clamp limits the speed and prevents overshoot: at 180 degrees per second and a 0.02 s
  // frame the step is 3.6 degrees, so a player 90 degrees off takes 25 frames to face.
  t.setEulerAngles({e.x, e.y + std::clamp(off, -step, step), e.z});
  if (std::abs(off) > 10 || gameTime() < nextShot_) return;
  nextShot_ = gameTime() + fireInterval;
  ++shotsFired;
  bool hit = randomRange(0.0f, 1.0f) < accuracy;
  showEnemyShot(gameObject(), hit, shotsFired);
  if (hit) p.applyDamage(shotDamage);
}

void EnemyCharacter::describe(ClassBuilder<EnemyCharacter>& c) {
  c.field("hitPoints", &EnemyCharacter::hitPoints)
      .field("sightRange", &EnemyCharacter::sightRange)
      .field("fieldOfView", &EnemyCharacter::fieldOfView)
      .field("turnSpeed", &EnemyCharacter::turnSpeed)
      .field("eyeHeight", &EnemyCharacter::eyeHeight)
      .field("fireInterval", &EnemyCharacter::fireInterval)
      .field("shotDamage", &EnemyCharacter::shotDamage)
      .field("accuracy", &EnemyCharacter::accuracy)
      .field("reactionTime", &EnemyCharacter::reactionTime)
      .field("sightMask", &EnemyCharacter::sightMask)
      .field("voice", &EnemyCharacter::voice)
      .field("deadReplacement", &EnemyCharacter::deadReplacement)
      .field("killReportClass", &EnemyCharacter::killReportClass)
      .field("killReportMethod", &EnemyCharacter::killReportMethod)
      .field("onDeath", &EnemyCharacter::onDeath)
      .field("dead", &EnemyCharacter::dead)
      .field("shotsFired", &EnemyCharacter::shotsFired)
      .method("takeDamage", &EnemyCharacter::takeDamage)
      .method("kill", &EnemyCharacter::kill)
      .note("Kit enemy: faces and shoots the player it sees; reports its death once.");
}

bool BodyPartDamage::applyDamage(float amount) {
  Enemy* e = enemy.get();
  if (!e) return false;
  bool killed = e->applyDamage(amount * multiplier);
  // applyDamage returns true just for the hit that kills, so shots into a dead enemy don't start
  // the effect again.
  if (killed && slowMotionOnKill)
    if (SlowMotion* s = SlowMotion::instance.get()) s->play();
  return killed;
}

void BodyPartDamage::describe(ClassBuilder<BodyPartDamage>& c) {
  c.field("enemy", &BodyPartDamage::enemy)
      .field("multiplier", &BodyPartDamage::multiplier)
      .field("slowMotionOnKill", &BodyPartDamage::slowMotionOnKill)
      .method("takeDamage", &BodyPartDamage::takeDamage);
}

VK_REGISTER_COMPONENT_AS(EnemyCharacter, "EnemyCharacter")
VK_REGISTER_COMPONENT_AS(BodyPartDamage, "BodyPartDamage")

}  // namespace vk
