// A walking character on the physics world: an upright capsule whose feet are its object's
// position. It walks on the ground, climbs steps up to `stepHeight`, slides along walls and
// crates, falls under gravity and lands; everything it meets is found by capsule sweeps through
// the world (sweepCapsule), so it never ends inside a solid collider it started outside of.
//
// Over no floor at all (a bare scene with nothing solid below), the height it last stood at is
// its floor: it walks and lands there rather than falling for ever.
//
// The motor keeps no reference to its object: the owner (the player, a soldier) calls move()
// with its own object each frame. A teleport (spawn point, the driver's `move`) simply counts:
// the next move starts from wherever the transform stands.
#pragma once

#include <cstdint>

#include "platform/engine/engine.h"

namespace vk {

struct CharacterMotor {
  float radius = 0.4f;
  float height = 1.8f;       // full height, caps included
  float stepHeight = 0.35f;  // ledges up to this high are climbed while walking
  float maxSlope = 50;       // degrees: steeper ground is a wall
  uint32_t layerMask = ~0u;  // what it collides with; triggers never stop it
  float verticalSpeed = 0;   // up positive
  bool grounded = false;
  float floorY = 0;  // the height it last stood at
  bool stood = false;
  // Its own bookkeeping: standing still on the ground it looks down only now and then.
  Vec3 lastPosition_{1e30f, 0, 0};
  int idleFrames_ = 0;

  // Takes the capsule's size from the CapsuleCollider on `self`, when it has one.
  void fitTo(const GameObject& self);
  // Moves `self` by `walk` (horizontal, world units, this frame's share), with gravity over dt
  // seconds; `jump` > 0 leaves the ground at that speed when standing on it. Returns the new feet
  // position, which is also set on the transform when it changed.
  Vec3 move(GameObject& self, Vec3 walk, float dt, float gravity, float jump = 0);
};

}  // namespace vk
