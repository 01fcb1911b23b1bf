/*
 * Holds what enemies share: seeing the player, taking damage, dying and showing their shots.
 * look() caches the result of seesPlayer() between checks, and both rely on livePlayer() to leave
 * out a dead or inactive player. Damage that brings the hit points to 0 or less runs the whole
 * death sequence inside applyDamage, including the kill report, before it returns. dealDamage is
 * the entry point for a shot that knows just the object it struck.
 */
#include "platform/fps_kit/enemy_base.h"

#include <cmath>

#include "platform/engine/engine_core.h"
#include "platform/fps_kit/fps_player.h"
#include "platform/fps_kit/hit_ray.h"
#include "platform/media/effects.h"

namespace vk {

namespace {
float wrap180(float a) {
  a = std::fmod(a + 180.0f, 360.0f);
  if (a < 0) a += 360.0f;
  return a - 180.0f;
}
// Signed yaw in degrees from `t`'s facing to `target`; straight ahead when it is right above.
float yawOffset(const Transform& t, Vec3 target) {
  Vec3 d = target - t.position();
  if (std::abs(d.x) < 1e-6f && std::abs(d.z) < 1e-6f) return 0;
  return wrap180(std::atan2(d.x, d.z) * kRadToDeg - t.eulerAngles().y);
}
}  // namespace

FpsPlayer* Enemy::livePlayer() {
  FpsPlayer* p = FpsPlayer::instance.get();
  return p && !p->dead && p->gameObject().activeInHierarchy() ? p : nullptr;
}

Vec3 Enemy::eye() const { return transform().position() + Vec3{0, eyeHeight, 0}; }

bool Enemy::seesPlayer() const {
  FpsPlayer* p = livePlayer();
  if (!p) return false;
  Vec3 from = eye();
  Vec3 to = p->transform().position() + Vec3{0, eyeHeight, 0} - from;
  float dist = length(to);
  if (dist > sightRange) return false;
  // At almost no distance the ray would have no usable direction, so the player counts as seen,
  // whatever the field of view.
  if (dist < 1e-4f) return true;
  if (!looksAllAround() && std::abs(yawOffset(transform(), p->transform().position())) > fieldOfView * 0.5f)
    return false;
  // The enemy's own parts hold the eye; rays never hit a collider around their origin.
  auto hit = castHitRay(from, to, dist, sightMask);
  return !hit || isPartOf(hit->hitObject.get(), p->gameObject());
}

bool Enemy::look() {
  // With a `reactionTime` of 0.1, a look at 5.0 s answers for calls until 5.1 s. `nextLook_`
  // starts at 0, so the first call looks at once.
  if (gameTime() >= nextLook_) {
    sees_ = seesPlayer();
    nextLook_ = gameTime() + reactionTime;
  }
  return sees_;
}

bool Enemy::applyDamage(float amount) {
  if (dead || hitPoints <= 0) return false;
  hitPoints -= amount;
  if (hitPoints > 0) return false;
  // Set before any handler runs: if `onDeath` or the report deals damage to this enemy again, the
  // check at the top returns and the death is not told twice.
  dead = true;
  sees_ = false;
  markDead();
  onDeath.invoke();
  if (GameObject* v = voice.get()) v->setActive(false);
  reportKill();
  if (GameObject* body = deadReplacement.get()) {
    body->transform().setPosition(transform().position());
    body->transform().setRotation(transform().rotation());
    body->setActive(true);
  }
  gameObject().setActive(false);
  return true;
}

void Enemy::kill() {
  // Taking the hit points from themselves leaves exactly 0, which already counts as death.
  if (!dead && hitPoints > 0) applyDamage(hitPoints);
}

void Enemy::reportKill() {
  if (killReportClass.empty()) return;
  const ClassInfo* cls = findClass(killReportClass);
  if (!cls || !cls->staticInstance) return;
  Component* controller = detail::resolveComponent(cls->staticInstance());
  int m = cls->methodIndex(killReportMethod);
  // The method must exist and take no argument, as the call below passes an empty CallArg;
  // otherwise the report is skipped and the death continues.
  if (!controller || m < 0 || cls->methods[size_t(m)].arg != ArgKind::None) return;
  // The death goes on whatever the report does.
  std::string where = cls->name + "." + killReportMethod;
  Engine::current().runHandler(where.c_str(), [&] { cls->methods[size_t(m)].call(controller, CallArg{}); });
}

void showEnemyShot(const GameObject& shooter, bool hit, int shot) {
  if (!effectLog()) return;
  FpsPlayer* p = FpsPlayer::instance.get();
  if (!p) return;
  const Transform& t = shooter.transform();
  Vec3 muzzle = t.position() + Vec3{0, 1.45f, 0} + t.forward() * 0.6f + t.right() * 0.2f;
  Vec3 chest = p->transform().position() + Vec3{0, 1.3f, 0};
  Vec3 to = chest;
  if (!hit) {
    // Close past the head, left or right and a little high, never the same twice in a row.
    Vec3 across = normalize(cross(Vec3{0, 1, 0}, chest - muzzle));
    // Odd shots pass on one side and even shots on the other: shot 1 gives 0.60, shot 2 gives
    // -0.75, shot 3 gives 0.45.
    float side = (shot % 2 ? 1.0f : -1.0f) * (0.45f + 0.15f * float(shot % 3));
    to = chest + across * side + Vec3{0, 0.35f + 0.1f * float(shot % 4), 0};
    to = muzzle + (to - muzzle) * 1.6f;  // and on beyond the player
  }
  Vec3 dir = normalize(to - muzzle);
  emitEffect(Effect::muzzleFlash(muzzle, dir, shooter.id(), false));
  emitEffect(Effect::tracer(muzzle, to, shooter.id(), false));
  if (hit) emitEffect(Effect::playerHit(t.position()));
}

bool dealDamage(GameObject& hit, float amount) {
  DamageReceiver* r = hit.findComponent<DamageReceiver>();
  if (!r) return false;
  // The kill result is dropped on purpose: true means the object has a receiver, even if that
  // receiver is already dead.
  r->applyDamage(amount);
  return true;
}

}  // namespace vk
