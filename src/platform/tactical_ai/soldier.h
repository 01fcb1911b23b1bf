// The tactical kit's soldier: the base component every soldier carries, an Enemy of the
// first-person kit (hit points, sight, voice, dead replacement, death). Its behaviours steer by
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
// Death: the hit that takes the hit points to 0 or less sets the state to dead, fires `onDeath`
// once (a scene binds the level controller's kill report to it: a soldier reports nothing by
// name), stops the voice, shows the dead replacement in the soldier's place and hides the
// soldier. Damage after that does nothing.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/engine/engine.h"
#include "platform/fps_kit/enemy_base.h"
#include "platform/physics/character.h"

namespace vk {

enum class SoldierState : uint8_t { Moving, Holding, Engaging, Dead };
template <>
struct EnumNames<SoldierState> {
  static constexpr std::pair<SoldierState, const char*> names[] = {{SoldierState::Moving, "moving"},
                                                                   {SoldierState::Holding, "holding"},
                                                                   {SoldierState::Engaging, "engaging"},
                                                                   {SoldierState::Dead, "dead"}};
};

class Soldier : public Enemy {
 public:
  Soldier() {
    sightRange = 35;
    fieldOfView = 150;
  }

  float moveSpeed = 2.5f;     // units per second
  float turnSpeed = 240;      // degrees per second
  float arriveRadius = 0.3f;  // closer than this to the key position counts as there
  TransformRef keyPosition;   // where the soldier's behaviours take it; none: the ordered point
  SoldierState state = SoldierState::Moving;

  // The captain's orders (FormationFollower writes them).
  std::optional<Vec3> orderedPoint;
  bool alerted = false;  // the squad attacks: sight ignores the field of view

  void onUpdate();
  void setKeyPosition(TransformRef t) { keyPosition = t; }
  bool engaging() const { return !dead && sees_; }

  static void describe(ClassBuilder<Soldier>& c);

 protected:
  // Its body when it walks: stands on the ground, slides along walls and crates.
  CharacterMotor motor_{.radius = 0.35f, .grounded = true};
  void markDead() override { state = SoldierState::Dead; }
  bool looksAllAround() const override { return alerted; }
};

}  // namespace vk
