// What every kind of enemy is: hit points, sight of the player, a voice, a dead replacement, and a
// death that is told once. The kit's own EnemyCharacter and the tactical kit's Soldier derive from
// it; their parts (BodyPartDamage, HitBox) pass hits to it through its damage handling.
//
// Sight: the player is seen when it lives and is active, is within `sightRange` of the eye
// (`eyeHeight` above the feet, the same height on both), inside `fieldOfView` about the facing
// direction (a kind may look all around, e.g. a soldier whose squad attacks) and nothing in
// `sightMask` is in the way; a ray that meets the player's own body parts still sees it. A look
// costs a ray, so kinds look again only every `reactionTime` seconds (look()).
//
// Death, the kill report rules the level controller counts on:
//   1. damage to an enemy that is dead, or at 0 hit points or less, does nothing and reports
//      nothing;
//   2. otherwise it is taken off the hit points;
//   3. when they are then 0 or less the enemy dies, in this order: the kind marks itself dead,
//      `onDeath` fires, the voice stops, the kill is reported (`killReportMethod` on the live
//      static instance of `killReportClass`, looked up by name so the kit knows no game code;
//      no report when `killReportClass` is empty), then the dead replacement takes the enemy's
//      place (same position and rotation) and the living body is hidden.
// So each enemy reports exactly once per death, whoever dealt the damage.
#pragma once

#include <cstdint>
#include <string>

#include "platform/engine/engine.h"
#include "platform/fps_kit/damage.h"

namespace vk {

class FpsPlayer;

class Enemy : public DamageReceiver {
 public:
  float hitPoints = 100;
  float sightRange = 40;    // world units
  float fieldOfView = 140;  // degrees, centred on the facing direction
  float eyeHeight = 1.6f;
  float reactionTime = 0.1f;    // seconds between two looks for the player
  uint32_t sightMask = 8193;    // what blocks sight
  ObjRef voice;                 // the enemy's voice; stopping it hides this object
  ObjRef deadReplacement;       // shown in the enemy's place when it dies
  std::string killReportClass;  // empty: no report (a scene binds onDeath)
  std::string killReportMethod = "callComplete";
  SceneEvent<> onDeath;
  bool dead = false;

  bool applyDamage(float amount) override;
  void kill();  // lethal damage; nothing for an enemy already down
  bool seesPlayer() const;
  Vec3 eye() const;

 protected:
  // The live player (alive and active), or null.
  static FpsPlayer* livePlayer();
  // Looks for the player again once `reactionTime` has passed since the last look; returns what
  // the latest look found.
  bool look();
  // The kind's own dead state, set before anyone hears of the death.
  virtual void markDead() {}
  // Whether sight ignores the field of view right now.
  virtual bool looksAllAround() const { return false; }

  bool sees_ = false;  // what the latest look found

 private:
  void reportKill();
  double nextLook_ = 0;
};

// Tells the screen of an enemy's shot at the player (media/effects.h): a flash at the gun of
// `shooter` (its model's muzzle when drawn), a tracer that ends in the player or, for a miss,
// passes close by on a side that `shot` (the shooter's count of shots) picks, and, for a hit, the
// direction it came from. Draws no random number, so the game runs the same whether anyone sees.
void showEnemyShot(const GameObject& shooter, bool hit, int shot);

}  // namespace vk
