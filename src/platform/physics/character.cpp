#include "platform/physics/character.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/physics.h"

namespace vk {

namespace {

constexpr float kSkin = 0.005f;      // gap kept from walls so the next sweep starts outside them
constexpr int kSlides = 4;           // wall contacts handled in one move (a crate's corner takes two)
constexpr int kIdleProbe = 8;        // standing still, it looks for the ground under it every 8th move
constexpr float kFloorReach = 1000;  // below this there is no floor to fall to

}  // namespace

void CharacterMotor::fitTo(const GameObject& self) {
  if (auto* c = self.findComponent<CapsuleCollider>(); c && c->direction == 1) {
    Vec3 s = self.transform().lossyScale();
    radius = c->radius * std::max(std::abs(s.x), std::abs(s.z));
    height = std::max(c->height * std::abs(s.y), 2 * radius);
  }
}

Vec3 CharacterMotor::move(GameObject& self, Vec3 walk, float dt, float gravity, float jump) {
  Transform& t = self.transform();
  const Vec3 start = t.position();
  const Vec3 lift{0, height / 2, 0};  // feet to the capsule's centre
  const float minUp = std::cos(maxSlope * kDegToRad);
  auto sweep = [&](Vec3 from, Vec3 to) {
    return sweepCapsule(radius, height, from + lift, to + lift, layerMask, &self);
  };

  // Horizontal motion: as far as it goes, then along whatever it met.
  auto slide = [&](Vec3 p, Vec3 d) {
    d.y = 0;
    for (int i = 0; i < kSlides && length(d) > 1e-6f; ++i) {
      auto hit = sweep(p, p + d);
      if (!hit) return p + d;
      p += d * hit->fraction;
      Vec3 n{hit->normal.x, 0, hit->normal.z};
      float nl = length(n);
      if (nl < 1e-4f) break;  // met flat from above or below: nothing to slide along
      n = n / nl;
      p += n * kSkin;
      d = d * (1 - hit->fraction);
      d -= n * dot(d, n);
    }
    return p;
  };

  if (grounded && jump > 0) {
    verticalSpeed = jump;
    grounded = false;
  }
  Vec3 p = start;
  if (!stood) floorY = start.y, stood = true;
  auto floorBelow = [&](Vec3 at) { return sweep(at, at - Vec3{0, kFloorReach, 0}).has_value(); };
  bool moving = length(Vec3{walk.x, 0, walk.z}) > 1e-6f;
  if (grounded && !moving && start == lastPosition_ && ++idleFrames_ < kIdleProbe) return start;
  idleFrames_ = 0;
  if (grounded) {
    float raise = 0;
    if (moving && stepHeight > 0) {
      auto up = sweep(p + Vec3{0, kSkin, 0}, p + Vec3{0, stepHeight, 0});
      raise = up ? std::max(0.0f, kSkin + (stepHeight - kSkin) * up->fraction - kSkin) : stepHeight;
    }
    p = slide(p + Vec3{0, raise, 0}, walk);
    // Back down onto the ground: as far as it rose, and a step further to follow the ground down.
    float reach = raise + std::max(stepHeight, 0.05f);
    Vec3 from = p + Vec3{0, kSkin, 0};
    auto down = sweep(from, p - Vec3{0, reach, 0});
    // Ground is a flat enough surface, or the edge of a step that lies under the capsule.
    auto underfoot = [&](const CapsuleHit& h) {
      float dx = h.point.x - p.x, dz = h.point.z - p.z;
      return h.normal.y >= minUp || (h.normal.y > 0 && dx * dx + dz * dz < 0.9f * radius * radius);
    };
    if (down && underfoot(*down)) {
      p = from + Vec3{0, -(reach + kSkin) * down->fraction, 0};
      verticalSpeed = 0;
    } else if (!down && !floorBelow(p)) {
      p.y -= raise;  // nothing below at all: it stays at the height it stands at
      verticalSpeed = 0;
    } else {
      // No ground within reach (or only a wall's top edge): it walked off a ledge.
      p.y -= raise;
      grounded = false;
      verticalSpeed = std::min(verticalSpeed, 0.0f);
    }
  } else {
    if (moving) p = slide(p, walk);
    verticalSpeed -= gravity * dt;
    float dy = verticalSpeed * dt;
    if (dy != 0) {
      auto hit = sweep(p, p + Vec3{0, dy, 0});
      if (!hit) {
        p.y += dy;
        if (dy < 0 && p.y <= floorY && !floorBelow(p - Vec3{0, dy, 0})) {
          p.y = floorY;
          grounded = true;
          verticalSpeed = 0;
        }
      } else {
        p.y += dy * hit->fraction;
        if (dy < 0 && hit->normal.y >= minUp) grounded = true;
        if (dy < 0 && hit->normal.y < minUp) {
          // Resting on an edge or a steep face: slip off it sideways rather than hang there.
          Vec3 n{hit->normal.x, 0, hit->normal.z};
          if (length(n) > 1e-4f) p = slide(p, normalize(n) * std::abs(dy));
        }
        verticalSpeed = 0;
      }
    }
  }
  if (grounded) floorY = p.y;
  if (!(p == start)) t.setPosition(p);
  lastPosition_ = p;
  return p;
}

}  // namespace vk
