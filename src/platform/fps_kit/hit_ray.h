// The kit's one question to the physics world: what does a ray of this length and layer mask hit
// first? Weapons, enemy sight and auto-aim all ask it here, so the kit has a single seam to the
// physics service.
//
// `hitObject` is the hit transform's object: the rigid body's object when the hit collider
// belongs to a body, else the collider's own object.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace vk {

struct HitRay {
  ObjRef hitObject;       // the hit transform's object
  ObjRef colliderObject;  // the object of the collider that was hit
  Vec3 point;
  Vec3 normal;  // of the surface hit, facing back along the ray
  float distance = 0;
};

// `dir` need not be unit length; a zero or non-finite direction or a negative range hits nothing.
std::optional<HitRay> castHitRay(Vec3 origin, Vec3 dir, float range, uint32_t layerMask);

// Whether `o` is `root` or lies below it: a sight ray that hits the target's own body parts
// still sees the target.
inline bool isPartOf(const GameObject* o, const GameObject& root) {
  for (const Transform* t = o ? &o->transform() : nullptr; t; t = t->parent())
    if (&t->gameObject() == &root) return true;
  return false;
}

}  // namespace vk
