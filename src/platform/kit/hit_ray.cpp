#include "platform/kit/hit_ray.h"

namespace vk {

// Until the physics world is part of the engine nothing can be hit: weapons fire and spend
// ammunition, and enemies see through walls.
std::optional<HitRay> castHitRay(Vec3, Vec3, float, uint32_t) { return std::nullopt; }

}  // namespace vk
