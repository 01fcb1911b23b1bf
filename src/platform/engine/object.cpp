/*
 * Links objects, transforms and components through the current engine's object table, and derives
 * world poses from local ones. Transforms store only local values: world reads fold the ancestors
 * from the root down, and world writes undo the parent's pose to find a new local value.
 * Parenting, activation and routines are forwarded to the engine.
 */
#include <stdexcept>

#include "platform/engine/engine_core.h"

namespace vk {

// ---------------------------------------------------------------- transform

Transform* Transform::parent() const {
  // An id that doesn't resolve gives null, which the pose code treats as being a root.
  GameObject* p = Engine::current().object(owner_->parent_);
  return p ? &p->transform_ : nullptr;
}

namespace {

// An object's world position, rotation and scale, worked out in one walk from the root down.
// Each step does exactly what the one-level formulas below do, in the same order, so the
// result is bit for bit what the nested calls gave; the walk only saves repeating the
// ancestors' work (physics reads every collider's pose every frame).
struct WorldPose {
  Vec3 position;
  Quat rotation;
  Vec3 scale;
};

// Fills the chain from leaf to root, then consumes it backwards. With 70 levels, the nearest 64 go
// in the buffer and recursion supplies the pose of the remaining 6.
WorldPose walkUp(const Transform& t) {
  constexpr size_t kMaxDepth = 64;
  const Transform* chain[kMaxDepth];
  size_t n = 0;
  const Transform* top = &t;
  for (; top && n < kMaxDepth; top = top->parent()) chain[n++] = top;
  WorldPose w;
  if (top) {  // deeper than the buffer: the rest of the way up by recursion
    w = walkUp(*top);
  } else {
    const Transform& root = *chain[--n];
    w = {root.localPosition, root.localRotation, root.localScale};
  }
  while (n > 0) {
    const Transform& c = *chain[--n];
    // Position comes first because the child's offset must use the parent's rotation and scale,
    // before both are overwritten. Unrotated parent at x 10 with scale 2, child at local x 1:
    // world x 12.
    w.position = w.position + w.rotation.rotate(scale(w.scale, c.localPosition));
    w.rotation = normalize(w.rotation * c.localRotation);
    w.scale = scale(w.scale, c.localScale);
  }
  return w;
}

}  // namespace

Vec3 Transform::position() const {
  const Transform* p = parent();
  if (!p) return localPosition;
  WorldPose w = walkUp(*p);
  return w.position + w.rotation.rotate(scale(w.scale, localPosition));
}

void Transform::setPosition(Vec3 world) {
  const Transform* p = parent();
  if (!p) {
    localPosition = world;
    return;
  }
  WorldPose w = walkUp(*p);
  // Undoes the parent's steps in reverse: translation, rotation, then scale. The conjugate is the
  // inverse only for a unit quaternion.
  Vec3 local = w.rotation.conjugate().rotate(world - w.position);
  Vec3 s = w.scale;
  // An axis with zero parent scale can't be inverted, so its local value becomes 0 instead of
  // infinity or NaN.
  localPosition = {s.x != 0 ? local.x / s.x : 0, s.y != 0 ? local.y / s.y : 0, s.z != 0 ? local.z / s.z : 0};
}

Quat Transform::rotation() const {
  const Transform* p = parent();
  return p ? normalize(walkUp(*p).rotation * localRotation) : localRotation;
}

void Transform::setRotation(Quat world) {
  const Transform* p = parent();
  localRotation = p ? normalize(walkUp(*p).rotation.conjugate() * world) : normalize(world);
}

// Multiplies scales per axis and ignores rotation, so skew from a rotated child under uneven scale
// is not represented.
Vec3 Transform::lossyScale() const {
  const Transform* p = parent();
  return p ? scale(walkUp(*p).scale, localScale) : localScale;
}

void Transform::worldPose(Vec3& position, Quat& rotation, Vec3& scale) const {
  WorldPose w = walkUp(*this);
  position = w.position;
  rotation = w.rotation;
  scale = w.scale;
}

size_t Transform::childCount() const { return owner_->children_.size(); }

Transform& Transform::child(size_t i) const {
  if (i >= owner_->children_.size()) throw MissingReference("child index out of range");
  GameObject* c = Engine::current().object(owner_->children_[i]);
  if (!c) throw MissingReference("child destroyed");
  return c->transform_;
}

void Transform::setParent(Transform* parent, bool keepWorld) {
  // Must be read before reparenting, since both depend on the old parent; the setters below then
  // solve against the new one. Scale is not compensated.
  Vec3 pos = position();
  Quat rot = rotation();
  Engine::current().setParent(*owner_, parent ? parent->owner_ : nullptr);
  if (keepWorld) {
    setPosition(pos);
    setRotation(rot);
  }
}

// ---------------------------------------------------------------- object

void GameObject::setLayer(int layer) {
  if (layer < 0 || layer > 31) throw std::invalid_argument("layer must be 0 to 31, got " + std::to_string(layer));
  layer_ = layer;
}

void GameObject::setActive(bool active) { Engine::current().setActive(*this, active); }
void GameObject::markSurvivesSceneLoad() { Engine::current().markSurvivor(*this); }

std::string GameObject::path() const {
  std::string p = name;
  Engine& e = Engine::current();
  // Prepends each ancestor, so Hand under Arm under Body grows from "Hand" to "Arm/Hand" to
  // "Body/Arm/Hand".
  for (GameObject* o = e.object(parent_); o; o = e.object(o->parent_)) p = o->name + "/" + p;
  return p;
}

// ---------------------------------------------------------------- component

GameObject& Component::gameObject() const {
  GameObject* o = Engine::current().object(owner_);
  if (!o) throw MissingReference("component's object is gone");
  return *o;
}

const std::string& Component::className() const { return classOf(id_).name; }
void Component::setEnabled(bool enabled) { Engine::current().setEnabled(*this, enabled); }
bool Component::isActiveAndEnabled() const { return live_ && !destroyed_; }
void Component::invoke(std::string_view method, float delay) { Engine::current().invoke(*this, method, delay); }
bool Component::isInvoking(std::string_view method) const { return Engine::current().isInvoking(*this, method); }
void Component::startRoutine(Routine routine) { Engine::current().startRoutine(*this, std::move(routine)); }

}  // namespace vk
