// The tactical kit's soldier: the base component every soldier carries. Its behaviours steer by
// one replaceable key position (a transform that the scene or a game component may swap at any
// time, or clear):
//   - engage: while it sees the player (within sight range and field of view, nothing in the
//     way, or anywhere within sight range once its captain ordered an attack) it turns to face
//     the player and stands; its gun does the shooting;
//   - move: otherwise it walks toward the key position (or, without one, to the point its
//     captain ordered), and
//   - hold: once there it turns to the key position's facing and stays.
// Sight costs a ray, so a soldier looks again only every `reactionTime` seconds.
//
// Death: the hit that takes the hit points to 0 or less fires `onDeath` once (a scene binds the
// level controller's kill report to it), stops the voice, shows the dead replacement in the
// soldier's place and hides the soldier. Damage after that does nothing.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/engine/engine.h"

namespace vk {

enum class SoldierState : uint8_t { Moving, Holding, Engaging, Dead };
template <> struct EnumNames<SoldierState> {
  static constexpr std::pair<SoldierState, const char*> names[] = {
      {SoldierState::Moving, "moving"}, {SoldierState::Holding, "holding"},
      {SoldierState::Engaging, "engaging"}, {SoldierState::Dead, "dead"}};
};

class Soldier : public Component {
 public:
  float hitPoints = 100;
  float moveSpeed = 2.5f;     // units per second
  float turnSpeed = 240;      // degrees per second
  float arriveRadius = 0.3f;  // closer than this to the key position counts as there
  float sightRange = 35;
  float fieldOfView = 150;    // degrees
  float eyeHeight = 1.6f;
  float reactionTime = 0.1f;  // seconds between two looks for the player
  uint32_t sightMask = 8193;  // what blocks sight
  TransformRef keyPosition;   // where the soldier's behaviours take it; none: the ordered point
  ObjRef voice;               // hidden when the soldier dies
  ObjRef deadReplacement;     // shown in the soldier's place when it dies
  SceneEvent<> onDeath;
  SoldierState state = SoldierState::Moving;
  bool dead = false;

  // The captain's orders (FormationFollower writes them).
  std::optional<Vec3> orderedPoint;
  bool alerted = false;  // the squad attacks: sight ignores the field of view

  void onUpdate();
  void setKeyPosition(TransformRef t) { keyPosition = t; }
  // Returns true when this damage killed the soldier.
  bool applyDamage(float amount);
  void takeDamage(float amount) { applyDamage(amount); }
  void kill();
  bool seesPlayer() const;
  bool engaging() const { return !dead && sees_; }
  Vec3 eye() const;

  static void describe(ClassBuilder<Soldier>& c);

 private:
  double nextLook_ = 0;
  bool sees_ = false;
};

}  // namespace vk
