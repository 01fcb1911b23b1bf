/*
 * Repackages the first raycast hit as a HitRay, or returns nothing on a miss.
 */
#include "platform/fps_kit/hit_ray.h"

#include "platform/physics/physics.h"

namespace vk {

std::optional<HitRay> castHitRay(Vec3 origin, Vec3 dir, float range, uint32_t layerMask) {
  auto hit = raycast(origin, dir, range, layerMask);
  if (!hit) return std::nullopt;
  HitRay r;
  r.hitObject = hit->transform.object();
  // Left empty when the collider cannot be resolved; the hit still counts.
  if (Collider* c = hit->collider.get()) r.colliderObject = c->object();
  r.point = hit->point;
  r.normal = hit->normal;
  r.distance = hit->distance;
  return r;
}

}  // namespace vk
