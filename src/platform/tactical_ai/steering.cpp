/*
 * Limits walking and turning to speed times frame time; both turning functions share one wrapped
 * yaw offset, so a turn takes the shorter way round.
 */
#include "platform/tactical_ai/steering.h"

#include <algorithm>
#include <cmath>

namespace vk {

namespace {
float wrap180(float a) {
  // fmod keeps the sign of its input, hence the correction below: 270 gives 450, then 90, then
  // -90.
  a = std::fmod(a + 180.0f, 360.0f);
  if (a < 0) a += 360.0f;
  return a - 180.0f;
}
}  // namespace

float stepToward(Transform& t, Vec3 target, float speed, float dt) {
  Vec3 p = t.position();
  Vec3 d{target.x - p.x, 0, target.z - p.z};
  float dist = length(d);
  float step = std::max(0.0f, speed * dt);
  // The tiny-distance test also keeps the division below away from zero.
  if (dist <= step || dist < 1e-6f) {
    t.setPosition({target.x, p.y, target.z});
    return 0;
  }
  t.setPosition(p + d * (step / dist));
  return dist - step;
}

float yawOffset(const Transform& t, Vec3 target) {
  Vec3 d = target - t.position();
  // A target straight above or below has no yaw.
  if (std::abs(d.x) < 1e-6f && std::abs(d.z) < 1e-6f) return 0;
  return wrap180(std::atan2(d.x, d.z) * kRadToDeg - t.eulerAngles().y);
}

float turnToward(Transform& t, Vec3 target, float degPerSec, float dt) {
  float off = yawOffset(t, target);
  float step = std::max(0.0f, degPerSec * dt);
  // An offset of -90 with a step of 24 turns -24 and leaves -66.
  float turn = std::clamp(off, -step, step);
  if (turn != 0) {
    Vec3 e = t.eulerAngles();
    t.setEulerAngles({e.x, e.y + turn, e.z});
  }
  return off - turn;
}

}  // namespace vk
