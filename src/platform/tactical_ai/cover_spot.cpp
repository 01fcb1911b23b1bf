/*
 * Goes from a soldier's key position to the CoverSpot on that same object and compares their
 * ground distance with the spot's radius.
 */
#include "platform/tactical_ai/cover_spot.h"

#include <cmath>

#include "platform/tactical_ai/soldier.h"

namespace vk {

CoverSpot* occupiedCoverSpot(const Soldier& s) {
  Transform* key = s.keyPosition.get();
  if (!key) return nullptr;
  CoverSpot* spot = key->gameObject().findComponent<CoverSpot>();
  if (!spot) return nullptr;
  Vec3 a = s.transform().position(), b = key->position();
  // Height is ignored: offsets of 0.3 and 0.3 give about 0.42, inside the default 0.5.
  return std::hypot(a.x - b.x, a.z - b.z) <= spot->radius ? spot : nullptr;
}

void CoverSpot::describe(ClassBuilder<CoverSpot>& c) {
  c.field("wait", &CoverSpot::wait).field("radius", &CoverSpot::radius);
}

VK_REGISTER_COMPONENT_AS(CoverSpot, "CoverSpot")

}  // namespace vk
