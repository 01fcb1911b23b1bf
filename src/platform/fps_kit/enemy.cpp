#include "platform/fps_kit/enemy.h"
#include "platform/fps_kit/dead_replacement.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine_core.h"
#include "platform/fps_kit/fps_player.h"
#include "platform/fps_kit/hit_ray.h"
#include "platform/fps_kit/slow_motion.h"
#include "platform/tactical_ai/hit_box.h"

namespace vk {

namespace {
float yawOf(Vec3 v) { return std::atan2(v.x, v.z) * kRadToDeg; }
float wrap180(float a) {
  a = std::fmod(a + 180.0f, 360.0f);
  if (a < 0) a += 360.0f;
  return a - 180.0f;
}
}  // namespace

bool EnemyCharacter::seesPlayer() const {
  FpsPlayer* p = FpsPlayer::instance.get();
  if (!p || p->dead || !p->gameObject().activeInHierarchy()) return false;
  Vec3 eye = transform().position() + Vec3{0, eyeHeight, 0};
  Vec3 target = p->transform().position() + Vec3{0, eyeHeight, 0};
  Vec3 to = target - eye;
  float dist = length(to);
  if (dist > sightRange) return false;
  if (dist < 1e-4f) return true;
  float off = wrap180(yawOf(to) - transform().eulerAngles().y);
  if (std::abs(off) > fieldOfView * 0.5f) return false;
  auto hit = castHitRay(eye, to, dist, sightMask);
  return !hit || isPartOf(hit->hitObject.get(), p->gameObject());
}

void EnemyCharacter::onUpdate() {
  if (dead || hitPoints <= 0) return;
  // Looking costs a ray through the physics world; an enemy looks again only after its reaction
  // time, and a player who died or left meanwhile is lost at once.
  if (gameTime() >= nextLook_) {
    sees_ = seesPlayer();
    nextLook_ = gameTime() + reactionTime;
  }
  FpsPlayer* seen = FpsPlayer::instance.get();
  if (!sees_ || !seen || seen->dead || !seen->gameObject().activeInHierarchy()) return;
  FpsPlayer& p = *seen;
  Transform& t = transform();
  Vec3 e = t.eulerAngles();
  float off = wrap180(yawOf(p.transform().position() - t.position()) - e.y);
  float step = turnSpeed * deltaTime();
  t.setEulerAngles({e.x, e.y + std::clamp(off, -step, step), e.z});
  if (std::abs(off) > 10 || gameTime() < nextShot_) return;
  nextShot_ = gameTime() + fireInterval;
  ++shotsFired;
  if (randomRange(0.0f, 1.0f) < accuracy) p.applyDamage(shotDamage);
}

bool EnemyCharacter::applyDamage(float amount) {
  if (hitPoints <= 0) return false;
  hitPoints -= amount;
  if (hitPoints > 0) return false;
  dead = true;
  onDeath.invoke();
  if (GameObject* v = voice.get()) v->setActive(false);
  reportKill();
  swapForDeadReplacement(gameObject(), deadReplacement);
  return true;
}

void EnemyCharacter::kill() {
  if (hitPoints > 0) applyDamage(hitPoints);
}

void EnemyCharacter::reportKill() {
  const ClassInfo* cls = findClass(killReportClass);
  if (!cls || !cls->staticInstance) return;
  Component* controller = detail::resolveComponent(cls->staticInstance());
  int m = cls->methodIndex(killReportMethod);
  if (!controller || m < 0 || cls->methods[size_t(m)].arg != ArgKind::None) return;
  // The death goes on whatever the report does.
  std::string where = cls->name + "." + killReportMethod;
  Engine::current().runHandler(where.c_str(), [&] { cls->methods[size_t(m)].call(controller, CallArg{}); });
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
  EnemyCharacter* e = enemy.get();
  if (!e) return false;
  bool killed = e->applyDamage(amount * multiplier);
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

bool dealDamage(GameObject& hit, float amount) {
  if (BodyPartDamage* part = hit.findComponent<BodyPartDamage>()) {
    part->applyDamage(amount);
    return true;
  }
  if (HitBox* box = hit.findComponent<HitBox>()) {  // a tactical soldier's body
    box->applyDamage(amount);
    return true;
  }
  if (EnemyCharacter* e = hit.findComponent<EnemyCharacter>()) {
    e->applyDamage(amount);
    return true;
  }
  if (FpsPlayer* p = hit.findComponent<FpsPlayer>()) {
    p->applyDamage(amount);
    return true;
  }
  return false;
}

VK_REGISTER_COMPONENT_AS(EnemyCharacter, "EnemyCharacter")
VK_REGISTER_COMPONENT_AS(BodyPartDamage, "BodyPartDamage")

}  // namespace vk
