// The soldiers' movement as plain functions on a transform: walk toward a point on the ground
// plane and turn toward a point about the up axis, each limited by a speed and the frame time.
// Neither overshoots: a step that would pass the target lands on it.
#pragma once

#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace vk {

// Moves `t` toward `target` (height ignored) by at most speed × dt; returns the distance left.
float stepToward(Transform& t, Vec3 target, float speed, float dt);
// Turns `t` about the world up axis toward `target` by at most degPerSec × dt; returns the angle
// left in degrees (signed, -180..180).
float turnToward(Transform& t, Vec3 target, float degPerSec, float dt);
// Signed yaw in degrees from `t`'s facing to the direction of `target`.
float yawOffset(const Transform& t, Vec3 target);

}  // namespace vk
