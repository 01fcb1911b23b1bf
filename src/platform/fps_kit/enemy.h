// Enemy characters of the first-person kit and the damage that reaches them.
//
// An EnemyCharacter keeps hit points, turns toward the player and shoots when it sees it (in
// range, inside its field of view, nothing in the way). Body parts carry BodyPartDamage, which
// refers to its enemy and scales the damage (a head more than a limb).
//
// Damage handling, the kill report rules the level controller counts on:
//   1. damage to an enemy at 0 hit points or less does nothing and reports nothing;
//   2. otherwise it is taken off the hit points;
//   3. when they are then 0 or less the enemy dies, in this order: `onDeath` fires, the voice
//      stops, the kill is reported (`killReportMethod` on the live static instance of
//      `killReportClass`, when there is one), then the body is swapped for its dead replacement.
// So each enemy reports exactly once per death, whoever dealt the damage and whether or not the
// controller lists it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/engine/engine.h"

namespace vk {

class EnemyCharacter : public Component {
 public:
  float hitPoints = 100;
  float sightRange = 40;       // world units
  float fieldOfView = 140;     // degrees, centred on the facing direction
  float turnSpeed = 180;       // degrees per second
  float eyeHeight = 1.6f;
  float fireInterval = 1.5f;   // seconds between shots
  float shotDamage = 2;
  float accuracy = 0.4f;       // chance that a shot hits
  float reactionTime = 0.1f;   // seconds between two looks for the player
  uint32_t sightMask = 8193;   // what blocks sight and shots
  ObjRef voice;                // the enemy's voice sound; stopping it hides this object
  ObjRef deadReplacement;      // shown in the enemy's place when it dies
  std::string killReportClass = "GameManager";
  std::string killReportMethod = "callComplete";
  SceneEvent<> onDeath;
  bool dead = false;
  int shotsFired = 0;

  void onUpdate();
  // Returns true when this damage killed the enemy.
  bool applyDamage(float amount);
  void takeDamage(float amount) { applyDamage(amount); }
  void kill();  // lethal damage; nothing for an enemy already down
  bool seesPlayer() const;

  static void describe(ClassBuilder<EnemyCharacter>& c);

 private:
  void reportKill();
  double nextShot_ = 0;
  double nextLook_ = 0;
  bool sees_ = false;  // what the latest look found
};

class BodyPartDamage : public Component {
 public:
  Ref<EnemyCharacter> enemy;     // the enemy this part belongs to
  float multiplier = 1;          // head > 1 > limb
  bool slowMotionOnKill = false; // a killing hit here plays the slow-motion effect

  // Returns true when this damage killed the enemy; nothing when `enemy` is not set.
  bool applyDamage(float amount);
  void takeDamage(float amount) { applyDamage(amount); }

  static void describe(ClassBuilder<BodyPartDamage>& c);
};

// Deals damage to whatever a shot hit: a body part, else a tactical hit box, else an enemy
// character, else the player.
// Returns true when the hit object can take damage.
bool dealDamage(GameObject& hit, float amount);

}  // namespace vk
