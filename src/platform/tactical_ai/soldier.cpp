#include "platform/tactical_ai/soldier.h"
#include "platform/fps_kit/dead_replacement.h"

#include <cmath>

#include "platform/fps_kit/fps_player.h"
#include "platform/fps_kit/hit_ray.h"
#include "platform/tactical_ai/steering.h"

namespace vk {

namespace {
FpsPlayer* livePlayer() {
  FpsPlayer* p = FpsPlayer::instance.get();
  return p && !p->dead && p->gameObject().activeInHierarchy() ? p : nullptr;
}
}  // namespace

Vec3 Soldier::eye() const { return transform().position() + Vec3{0, eyeHeight, 0}; }

bool Soldier::seesPlayer() const {
  FpsPlayer* p = livePlayer();
  if (!p) return false;
  Vec3 from = eye();
  Vec3 to = p->transform().position() + Vec3{0, eyeHeight, 0} - from;
  float dist = length(to);
  if (dist > sightRange) return false;
  if (dist < 1e-4f) return true;
  if (!alerted && std::abs(yawOffset(transform(), p->transform().position())) > fieldOfView * 0.5f) return false;
  // The soldier's own hit boxes hold the eye; rays never hit a collider around their origin.
  auto hit = castHitRay(from, to, dist, sightMask);
  return !hit || isPartOf(hit->hitObject.get(), p->gameObject());
}

void Soldier::onUpdate() {
  if (dead) return;
  if (gameTime() >= nextLook_) {
    sees_ = seesPlayer();
    nextLook_ = gameTime() + reactionTime;
  }
  Transform& t = transform();
  float dt = deltaTime();
  FpsPlayer* p = livePlayer();
  if (sees_ && p) {
    state = SoldierState::Engaging;
    turnToward(t, p->transform().position(), turnSpeed, dt);
    return;
  }
  std::optional<Vec3> goal = orderedPoint;
  Transform* key = keyPosition.get();
  if (key) goal = key->position();
  if (!goal) {
    state = SoldierState::Holding;
    return;
  }
  Vec3 here = t.position();
  float left = std::hypot(goal->x - here.x, goal->z - here.z);
  if (left > arriveRadius) {
    state = SoldierState::Moving;
    turnToward(t, *goal, turnSpeed, dt);
    stepToward(t, *goal, moveSpeed, dt);
    return;
  }
  state = SoldierState::Holding;
  if (key) turnToward(t, t.position() + key->forward(), turnSpeed, dt);
}

bool Soldier::applyDamage(float amount) {
  if (dead || hitPoints <= 0) return false;
  hitPoints -= amount;
  if (hitPoints > 0) return false;
  dead = true;
  sees_ = false;
  state = SoldierState::Dead;
  onDeath.invoke();
  if (GameObject* v = voice.get()) v->setActive(false);
  swapForDeadReplacement(gameObject(), deadReplacement);
  return true;
}

void Soldier::kill() {
  if (!dead && hitPoints > 0) applyDamage(hitPoints);
}

void Soldier::describe(ClassBuilder<Soldier>& c) {
  c.field("hitPoints", &Soldier::hitPoints)
      .field("moveSpeed", &Soldier::moveSpeed)
      .field("turnSpeed", &Soldier::turnSpeed)
      .field("arriveRadius", &Soldier::arriveRadius)
      .field("sightRange", &Soldier::sightRange)
      .field("fieldOfView", &Soldier::fieldOfView)
      .field("eyeHeight", &Soldier::eyeHeight)
      .field("reactionTime", &Soldier::reactionTime)
      .field("sightMask", &Soldier::sightMask)
      .field("keyPosition", &Soldier::keyPosition)
      .field("voice", &Soldier::voice)
      .field("deadReplacement", &Soldier::deadReplacement)
      .field("onDeath", &Soldier::onDeath)
      .field("state", &Soldier::state)
      .field("dead", &Soldier::dead)
      .field("alerted", &Soldier::alerted)
      .method("takeDamage", &Soldier::takeDamage)
      .method("kill", &Soldier::kill)
      .note("Tactical soldier: moves to and holds its key position, engages the player in sight.");
}

VK_REGISTER_COMPONENT_AS(Soldier, "Soldier")

}  // namespace vk
