/*
 * Runs a soldier's frame as a chain of choices with early returns: engaging wins over moving, and
 * moving over holding. Sight is refreshed first, because the choice rests on it. Moving goes
 * through the character motor, while turning writes the transform directly through the steering
 * functions.
 */
#include "platform/tactical_ai/soldier.h"

#include <algorithm>
#include <cmath>

#include "platform/fps_kit/fps_player.h"
#include "platform/tactical_ai/steering.h"

namespace vk {

void Soldier::onUpdate() {
  if (dead) return;
  look();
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
  // Read afresh each frame, so a key position that is swapped or moves takes effect at the next
  // update, and clearing it falls back to the ordered point.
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
    // As far as the speed allows, never past the goal.
    Vec3 d{goal->x - here.x, 0, goal->z - here.z};
    float step = std::max(0.0f, moveSpeed * dt);
    // Shortens d to this frame's step: at 2.5 units per second and 0.02 s the step is 0.05, so a
    // goal 2 units away scales d by 0.025. As left exceeds a step of at least 0, it is never a
    // zero divisor.
    if (left > step) d = d * (step / left);
    motor_.move(gameObject(), d, dt, 9.81f);
    return;
  }
  state = SoldierState::Holding;
  // Aiming at a point ahead of the soldier itself copies the key's facing wherever inside
  // arriveRadius it stopped. An ordered point has no facing, so the yaw then stays.
  if (key) turnToward(t, t.position() + key->forward(), turnSpeed, dt);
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
