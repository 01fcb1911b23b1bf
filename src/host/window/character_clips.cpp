/*
 * Chooses a character's clip by comparing its present state with what CharacterMemory kept from
 * the previous call. characterClip climbs the parents to the nearest Soldier or EnemyCharacter and
 * fills a Reading; decide turns changes into short deadlines and returns the first clip that
 * applies. The memory must stay with one character between calls.
 */
#include "host/window/character_clips.h"

#include "platform/fps_kit/enemy.h"
#include "platform/tactical_ai/animator.h"
#include "platform/tactical_ai/soldier.h"
#include "platform/tactical_ai/soldier_gun.h"

namespace vk {
namespace {

constexpr double kHitSeconds = 0.5, kFireSeconds = 0.4, kMovingSeconds = 0.15;
constexpr float kWalkSpeed = 0.3f;  // metres a second; slower is turning on the spot

struct Reading {
  bool dead = false;
  float hitPoints = 0;
  int shots = 0;
  bool cover = false;
  double lastShotAt = -1;  // -1: unknown; counted shots tell instead
};

const char* decide(const Reading& now, GameObject& body, CharacterMemory& m, double t) {
  Vec3 pos = body.transform().position();
  // The first call only sets the baseline, so earlier damage or counted shots do not read as new.
  if (!m.seen) {
    m.seen = true;
    m.hitPoints = now.hitPoints;
    m.shots = now.shots;
    m.position = pos;
    m.time = t;
  }
  if (now.hitPoints < m.hitPoints) {
    m.hitUntil = t + kHitSeconds;
    m.hitAt = t;
  }
  if (now.shots > m.shots) m.fireUntil = t + kFireSeconds;
  // A known shot time counts even if first seen late: a shot at 10.0 seen at 10.2 still ends at
  // 10.4.
  if (now.lastShotAt >= 0) m.fireUntil = std::max(m.fireUntil, now.lastShotAt + kFireSeconds);
  double dt = t - m.time;
  // A second call at the same time keeps the old position, avoiding a division by zero. Moving
  // 0.01 m in 1/60 s is 0.6 m/s, so it walks.
  if (dt > 0) {
    if (distance(pos, m.position) / float(dt) > kWalkSpeed) m.movingUntil = t + kMovingSeconds;
    m.position = pos;
    m.time = t;
  }
  m.hitPoints = now.hitPoints;
  m.shots = now.shots;
  if (now.dead) return "death";
  if (t < m.hitUntil) return "hit";
  if (t < m.fireUntil) return "fire";
  if (now.cover) return "cover";
  if (t < m.movingUntil) return "walk";
  return "idle";
}

}  // namespace

std::string characterClip(GameObject& obj, CharacterMemory& memory, double now) {
  for (Transform* t = &obj.transform(); t; t = t->parent()) {
    GameObject& o = t->gameObject();
    if (auto* s = o.findComponent<Soldier>()) {
      Reading r;
      r.dead = s->dead;
      r.hitPoints = s->hitPoints;
      if (auto* gun = o.findComponent<SoldierGun>()) {
        r.shots = gun->shotsFired;
        r.lastShotAt = gun->lastShotAt;
      }
      if (auto* a = o.findComponent<Animator>()) r.cover = a->getBool("Cover");
      return decide(r, o, memory, now);
    }
    if (auto* e = o.findComponent<EnemyCharacter>()) {
      Reading r;
      r.dead = e->dead;
      r.hitPoints = e->hitPoints;
      r.shots = e->shotsFired;
      return decide(r, o, memory, now);
    }
  }
  return {};
}

}  // namespace vk
