// The physics world on top of Bullet.
//
// Sections: 1. validation; 2. shapes and transforms; 3. slots and the world's state;
// 4. placing colliders and bodies into Bullet (lazily, at flush); 5. the public operations;
// 6. ray casts; 7. the step and contact bookkeeping.
//
// How colliders map onto Bullet objects:
// - a solid, enabled collider of a dynamic body is a child of that body's compound shape, so
//   the body is simulated as one piece; a contact or ray hit on the compound names the child;
// - every other enabled collider is its own btCollisionObject: static (no body or a static
//   body, filter group Static, asleep) or moving (kinematic body, or a trigger of a dynamic
//   body, filter group Moving, never asleep). Static objects only pair with Moving ones, which
//   is the "at least one side moves" rule, enforced in the broadphase so that the 1,000
//   static props of a level never cost a pair among themselves.
// Structural changes (enable, trigger, body, type, shape) only mark slots dirty; flush() puts
// them into Bullet before the next step or ray, so loading a scene rebuilds each body once.
#include "platform/physics/physics_world.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/physics/physics_world_bullet.h"

namespace vk {

// ---------------------------------------------------------------------------------------------
// 1. Validation

namespace {

std::string fmt(const char* f, double a, double b = 0, double c = 0) {
  char buf[200];
  std::snprintf(buf, sizeof buf, f, a, b, c);
  return buf;
}

bool positive(float v) { return std::isfinite(v) && v > 0 && v <= kMaxCoordinate; }
bool withinWorld(Vec3 v) {
  return isFinite(v) && std::fabs(v.x) <= kMaxCoordinate && std::fabs(v.y) <= kMaxCoordinate &&
         std::fabs(v.z) <= kMaxCoordinate;
}

}  // namespace

std::string validateShape(const ColliderShape& s) {
  if (!withinWorld(s.center))
    return fmt("collider center must be finite, got (%g, %g, %g)", s.center.x, s.center.y, s.center.z);
  switch (s.kind) {
    case ShapeKind::Box:
      if (!positive(s.size.x) || !positive(s.size.y) || !positive(s.size.z))
        return fmt("box collider size must be finite and greater than zero on every axis, got (%g, %g, %g)", s.size.x,
                   s.size.y, s.size.z);
      return {};
    case ShapeKind::Sphere:
      if (!positive(s.radius))
        return fmt("sphere collider radius must be finite and greater than zero, got %g", s.radius);
      return {};
    case ShapeKind::Capsule:
      if (!positive(s.radius))
        return fmt("capsule collider radius must be finite and greater than zero, got %g", s.radius);
      if (!positive(s.height))
        return fmt("capsule collider height must be finite and greater than zero, got %g", s.height);
      if (s.direction < 0 || s.direction > 2)
        return fmt("capsule collider direction must be 0 (X), 1 (Y) or 2 (Z), got %g", s.direction);
      return {};
  }
  return "unknown collider shape";
}

std::string validatePose(const Pose& p) {
  if (!withinWorld(p.position))
    return fmt("position must be finite and within 1e7 of the origin, got (%g, %g, %g)", p.position.x, p.position.y,
               p.position.z);
  const Quat& q = p.rotation;
  float n = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
  if (!std::isfinite(n) || n < 1e-12f) return "rotation must be a finite, non-zero quaternion";
  if (!withinWorld(p.scale)) return fmt("scale must be finite, got (%g, %g, %g)", p.scale.x, p.scale.y, p.scale.z);
  return {};
}

std::string validateBody(const BodyDesc& d) {
  if (d.type != BodyType::Static && d.type != BodyType::Kinematic && d.type != BodyType::Dynamic)
    return "unknown rigid body type";
  if (d.type == BodyType::Dynamic && !positive(d.mass))
    return fmt("rigid body mass must be finite and greater than zero, got %g", d.mass);
  return {};
}

namespace {

// ---------------------------------------------------------------------------------------------
// 2. Shapes and transforms

constexpr float kMinExtent = 1e-4f;  // a zero scale still leaves Bullet a shape it can handle
constexpr float kBoxMargin = 0.04f;  // Bullet's default, shrunk for small boxes
constexpr float kSamePos = 1e-4f;    // poses closer than this are the same (float round trips)
constexpr float kSameRot = 1e-5f;

btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 vk3(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat vkq(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

float clampExtent(float v) { return std::clamp(v, kMinExtent, kMaxCoordinate); }

// The shape's dimensions after the object's scale: what Bullet gets and what the ray's
// inside test measures against.
struct Extent {
  Vec3 half;           // box
  float radius = 0;    // sphere, capsule
  float halfLine = 0;  // capsule: half the distance between the cap centres
  bool operator==(const Extent&) const = default;
};

Extent extentOf(const ColliderShape& s, Vec3 scale) {
  Vec3 a{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
  Extent e;
  switch (s.kind) {
    case ShapeKind::Box:
      e.half = {clampExtent(s.size.x * a.x * 0.5f), clampExtent(s.size.y * a.y * 0.5f),
                clampExtent(s.size.z * a.z * 0.5f)};
      break;
    case ShapeKind::Sphere:
      e.radius = clampExtent(s.radius * std::max({a.x, a.y, a.z}));
      break;
    case ShapeKind::Capsule: {
      float axis = s.direction == 0 ? a.x : s.direction == 1 ? a.y : a.z;
      float across = s.direction == 0 ? std::max(a.y, a.z) : s.direction == 1 ? std::max(a.x, a.z) : std::max(a.x, a.y);
      e.radius = clampExtent(s.radius * across);
      e.halfLine = std::max(0.0f, s.height * axis * 0.5f - e.radius);
      break;
    }
  }
  return e;
}

std::unique_ptr<btCollisionShape> makeShape(const ColliderShape& s, const Extent& e) {
  switch (s.kind) {
    case ShapeKind::Box: {
      auto box = std::make_unique<btBoxShape>(bt(e.half));
      box->setMargin(std::min(kBoxMargin, 0.2f * std::min({e.half.x, e.half.y, e.half.z})));
      return box;
    }
    case ShapeKind::Sphere:
      return std::make_unique<btSphereShape>(e.radius);
    case ShapeKind::Capsule:
      if (s.direction == 0) return std::make_unique<btCapsuleShapeX>(e.radius, 2 * e.halfLine);
      if (s.direction == 2) return std::make_unique<btCapsuleShapeZ>(e.radius, 2 * e.halfLine);
      return std::make_unique<btCapsuleShape>(e.radius, 2 * e.halfLine);
  }
  return nullptr;
}

// World transform of the collider's shape: the object's pose moved to the scaled centre.
btTransform shapeTransform(const ColliderShape& s, const Pose& p) {
  Quat r = normalize(p.rotation);
  return btTransform(bt(r), bt(p.position + r.rotate(scale(s.center, p.scale))));
}

btTransform bodyTransform(const Pose& p) { return btTransform(bt(normalize(p.rotation)), bt(p.position)); }

bool sameTransform(const btTransform& a, const btTransform& b) {
  if ((a.getOrigin() - b.getOrigin()).length2() > kSamePos * kSamePos) return false;
  btQuaternion qa = a.getRotation(), qb = b.getRotation();
  return std::fabs(std::fabs(qa.dot(qb)) - 1.0f) < kSameRot;
}

// Whether a world point lies strictly inside the shape placed at t.
bool holds(const ColliderShape& s, const Extent& e, const btTransform& t, const btVector3& point) {
  btVector3 l = t.invXform(point);
  switch (s.kind) {
    case ShapeKind::Box:
      return std::fabs(l.x()) < e.half.x && std::fabs(l.y()) < e.half.y && std::fabs(l.z()) < e.half.z;
    case ShapeKind::Sphere:
      return l.length2() < e.radius * e.radius;
    case ShapeKind::Capsule: {
      int d = s.direction;
      btScalar along = std::clamp(l[d], -e.halfLine, e.halfLine);
      btVector3 c(0, 0, 0);
      c[d] = along;
      return (l - c).length2() < e.radius * e.radius;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// 3. Slots and the world's state

constexpr int kColliderObject = 0;  // btCollisionObject user index 2: what user index 1 names
constexpr int kBodyObject = 1;
constexpr int kGroupStatic = 1;
constexpr int kGroupMoving = 2;
constexpr uint32_t kNoSlot = UINT32_MAX;  // a freed child still in its compound until rebuilt
constexpr int kLayerBits = 31;            // user index 3 of a free-standing object: its layer,
constexpr int kTriggerTag = 32;           // and this bit for a trigger

struct Collider {
  uint32_t generation = 0;
  bool live = false;
  ColliderDesc desc;
  Pose pose;
  Extent extent;
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btCollisionObject> object;       // when it stands on its own in the world
  bool inWorld = false;                            // object is added to the Bullet world
  int child = -1;                                  // index in its dynamic body's compound
  btTransform local = btTransform::getIdentity();  // relative to its dynamic body
  bool dirty = false;
  bool staleBounds = false;  // moved since its broadphase bounds were last measured
};

struct Body {
  uint32_t generation = 0;
  bool live = false;
  BodyDesc desc;
  Pose pose;
  std::vector<uint32_t> colliders;  // slots of the colliders that name this body
  std::vector<uint32_t> children;   // compound child index -> collider slot
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btSphereShape> placeholder;  // shape of a dynamic body with no solid collider
  std::unique_ptr<btRigidBody> rigid;          // dynamic bodies only
  bool inWorld = false;
  bool dirty = false;
};

// A touching pair, lower slot first.
using PairKey = uint64_t;
PairKey pairKey(uint32_t a, uint32_t b) { return a < b ? (uint64_t(a) << 32 | b) : (uint64_t(b) << 32 | a); }
uint32_t keyA(PairKey k) { return uint32_t(k >> 32); }
uint32_t keyB(PairKey k) { return uint32_t(k); }

struct PointRecord {
  PairKey key;
  float separation;
  btVector3 onB;     // on the key's B collider
  btVector3 normal;  // from the key's B toward its A
};

}  // namespace

namespace {

struct PairFilter : btOverlapFilterCallback {
  PhysicsWorld::Impl* world = nullptr;
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

}  // namespace

struct PhysicsWorld::Impl {
  PhysicsSettings settings;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  PairFilter filter;

  std::vector<Collider> colliders;
  std::vector<Body> bodies;
  std::vector<uint32_t> freeColliders, freeBodies;
  std::vector<uint32_t> dirtyColliders, dirtyBodies;
  std::vector<uint32_t> staleBounds;    // moving colliders placed since the last ray or step
  std::vector<uint32_t> dynamicBodies;  // slots of live dynamic bodies, rebuilt at flush
  bool dynamicListStale = true;
  bool localsStale = false;  // a pose of a dynamic body or of one of its colliders was set
  std::vector<std::unique_ptr<btCollisionShape>> graveyard;  // shapes Bullet may still point at
  size_t liveColliders = 0;

  std::vector<PairKey> touching;  // sorted
  std::vector<PairKey> nextTouching;
  std::vector<PointRecord> points;
  std::vector<ContactEvent> events;

  Impl(PhysicsSettings s) : settings(s) {
    filter.world = this;
    world.getPairCache()->setOverlapFilterCallback(&filter);
    world.setGravity(bt(settings.gravity));
    // Static props are asleep and only re-measured when the engine moves them.
    world.setForceUpdateAllAabbs(false);
    // Moving things get their bounds stretched along their motion, so most steps find
    // their broadphase pairs unchanged instead of searching the tree again.
    broadphase.m_prediction = 1;
  }

  ~Impl() {
    for (auto& b : bodies)
      if (b.inWorld) world.removeRigidBody(b.rigid.get());
    for (auto& c : colliders)
      if (c.inWorld) world.removeCollisionObject(c.object.get());
  }

  Collider* get(ColliderHandle h) {
    if (h.slot >= colliders.size()) return nullptr;
    Collider& c = colliders[h.slot];
    return c.live && c.generation == h.generation ? &c : nullptr;
  }
  Body* get(BodyHandle h) {
    if (h.slot >= bodies.size()) return nullptr;
    Body& b = bodies[h.slot];
    return b.live && b.generation == h.generation ? &b : nullptr;
  }
  ColliderHandle handleOf(uint32_t slot) const { return {slot, colliders[slot].generation}; }

  // The live body a collider belongs to, or null.
  Body* bodyOf(Collider& c) { return get(c.desc.body); }

  void markDirty(uint32_t slot) {
    Collider& c = colliders[slot];
    if (!c.dirty) {
      c.dirty = true;
      dirtyColliders.push_back(slot);
    }
  }
  void markDirty(Body& b) {
    if (!b.dirty) {
      b.dirty = true;
      dirtyBodies.push_back(uint32_t(&b - bodies.data()));
    }
  }
  // A change to a collider that may change how its body is built.
  void touchCollider(uint32_t slot) {
    markDirty(slot);
    if (Body* b = bodyOf(colliders[slot])) markDirty(*b);
  }

  // What a ray's broadphase filter reads off the object: its layer and whether it is a trigger.
  static void tagObject(Collider& c) {
    if (c.object) c.object->setUserIndex3(c.desc.layer | (c.desc.isTrigger ? kTriggerTag : 0));
  }

  // A collider leaving its dynamic body: the body's compound lists it until it is rebuilt,
  // so its child index there stops naming it, and it is no child of anything any more.
  void detachChild(Collider& c) {
    if (c.child < 0) return;
    Body& b = bodies[c.desc.body.slot];
    if (size_t(c.child) < b.children.size()) b.children[size_t(c.child)] = kNoSlot;
    c.child = -1;
  }

  // Ends every pair of the collider without an event: it has left the world.
  void dropPairs(uint32_t slot) {
    std::erase_if(touching, [slot](PairKey k) { return keyA(k) == slot || keyB(k) == slot; });
  }

  // Slot of the body a Bullet object stands for (+1), or 0 for none.
  uint32_t bodyTag(const btCollisionObject* o) const {
    if (o->getUserIndex2() == kBodyObject) return uint32_t(o->getUserIndex()) + 1;
    const Collider& c = colliders[uint32_t(o->getUserIndex())];
    const BodyHandle bh = c.desc.body;
    if (bh.slot < bodies.size() && bodies[bh.slot].live && bodies[bh.slot].generation == bh.generation)
      return bh.slot + 1;
    return 0;
  }

  // The collider slot a Bullet object (and compound child index) stands for, or -1.
  int64_t colliderAt(const btCollisionObject* o, int childIndex) const {
    if (o->getUserIndex2() == kColliderObject) return o->getUserIndex();
    const Body& b = bodies[uint32_t(o->getUserIndex())];
    if (childIndex < 0 || size_t(childIndex) >= b.children.size()) return -1;
    uint32_t slot = b.children[size_t(childIndex)];
    return slot == kNoSlot ? -1 : int64_t(slot);
  }

  btTransform worldTransformOf(const Collider& c) {
    if (c.inWorld) return c.object->getWorldTransform();
    if (c.child >= 0) {
      const Body& b = bodies[c.desc.body.slot];
      return b.rigid->getWorldTransform() * c.local;
    }
    return shapeTransform(c.desc.shape, c.pose);
  }

  void flush();
  void rebuildBody(uint32_t slot);
  void placeCollider(uint32_t slot);
  void syncDynamicLocals();
  void afterStep();
  void measureStaleBounds(bool measure) {
    for (uint32_t slot : staleBounds) {
      Collider& c = colliders[slot];
      if (measure && c.live && c.inWorld && c.staleBounds) world.updateSingleAabb(c.object.get());
      c.staleBounds = false;
    }
    staleBounds.clear();
  }
  void carryColliders(Body& b);
  void bookkeeping();
};

namespace {

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
      !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
    return false;
  // Colliders of one body never touch each other.
  uint32_t b0 = world->bodyTag(static_cast<const btCollisionObject*>(p0->m_clientObject));
  uint32_t b1 = world->bodyTag(static_cast<const btCollisionObject*>(p1->m_clientObject));
  return b0 == 0 || b0 != b1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// 4. Placing colliders and bodies into Bullet

void PhysicsWorld::Impl::flush() {
  if (!dirtyBodies.empty()) {
    // Rebuilding may mark colliders; bodies first, then their colliders.
    std::vector<uint32_t> list;
    list.swap(dirtyBodies);
    for (uint32_t slot : list) rebuildBody(slot);
  }
  if (!dirtyColliders.empty()) {
    std::vector<uint32_t> list;
    list.swap(dirtyColliders);
    for (uint32_t slot : list) placeCollider(slot);
  }
  if (dynamicListStale) {
    dynamicBodies.clear();
    for (uint32_t i = 0; i < bodies.size(); ++i)
      if (bodies[i].live && bodies[i].rigid) dynamicBodies.push_back(i);
    dynamicListStale = false;
  }
  syncDynamicLocals();
  graveyard.clear();
}

void PhysicsWorld::Impl::rebuildBody(uint32_t slot) {
  Body& b = bodies[slot];
  b.dirty = false;
  dynamicListStale = true;
  localsStale = true;
  if (b.inWorld) {
    world.removeRigidBody(b.rigid.get());
    b.inWorld = false;
  }
  for (uint32_t cs : b.colliders) {
    colliders[cs].child = -1;
    markDirty(cs);
  }
  b.children.clear();
  if (!b.live || b.desc.type != BodyType::Dynamic) {
    b.rigid.reset();
    b.compound.reset();
    b.placeholder.reset();
    return;
  }
  // Keep the body where Bullet has it (it may have moved since the engine last set it).
  btTransform bodyT = b.rigid ? b.rigid->getWorldTransform() : bodyTransform(b.pose);
  btVector3 velocity = b.rigid ? b.rigid->getLinearVelocity() : btVector3(0, 0, 0);
  btVector3 spin = b.rigid ? b.rigid->getAngularVelocity() : btVector3(0, 0, 0);

  auto compound = std::make_unique<btCompoundShape>(true, int(b.colliders.size()));
  for (uint32_t cs : b.colliders) {
    Collider& c = colliders[cs];
    if (!c.live || !c.desc.enabled || c.desc.isTrigger) continue;
    c.local = bodyT.inverseTimes(shapeTransform(c.desc.shape, c.pose));
    c.child = compound->getNumChildShapes();
    compound->addChildShape(c.local, c.shape.get());
    b.children.push_back(cs);
  }
  btCollisionShape* shape = compound.get();
  if (b.children.empty()) {
    if (!b.placeholder) b.placeholder = std::make_unique<btSphereShape>(0.05f);
    shape = b.placeholder.get();
  }
  btVector3 inertia(0, 0, 0);
  shape->calculateLocalInertia(b.desc.mass, inertia);
  if (!b.rigid) {
    btRigidBody::btRigidBodyConstructionInfo info(b.desc.mass, nullptr, shape, inertia);
    info.m_startWorldTransform = bodyT;
    b.rigid = std::make_unique<btRigidBody>(info);
  } else {
    b.rigid->setCollisionShape(shape);
    b.rigid->setMassProps(b.desc.mass, inertia);
    b.rigid->updateInertiaTensor();
  }
  if (b.compound) graveyard.push_back(std::move(b.compound));
  b.compound = std::move(compound);
  b.rigid->setUserIndex(int(slot));
  b.rigid->setUserIndex2(kBodyObject);
  b.rigid->setFlags(b.desc.useGravity ? 0 : BT_DISABLE_WORLD_GRAVITY);
  b.rigid->setActivationState(DISABLE_DEACTIVATION);
  // A body without solid colliders still falls, but touches nothing.
  bool solid = !b.children.empty();
  world.addRigidBody(b.rigid.get(), solid ? kGroupMoving : 0, solid ? (kGroupStatic | kGroupMoving) : 0);
  b.rigid->setGravity(b.desc.useGravity ? world.getGravity() : btVector3(0, 0, 0));
  b.rigid->setLinearVelocity(velocity);
  b.rigid->setAngularVelocity(spin);
  b.inWorld = true;
}

void PhysicsWorld::Impl::placeCollider(uint32_t slot) {
  Collider& c = colliders[slot];
  c.dirty = false;
  if (c.inWorld) {
    world.removeCollisionObject(c.object.get());
    c.inWorld = false;
  }
  if (!c.live || !c.desc.enabled || c.child >= 0) return;
  if (!c.object) c.object = std::make_unique<btCollisionObject>();
  btCollisionObject& o = *c.object;
  Body* b = bodyOf(c);
  bool moving = b && b->desc.type != BodyType::Static;
  if (b && b->rigid) c.local = b->rigid->getWorldTransform().inverseTimes(shapeTransform(c.desc.shape, c.pose));
  o.setCollisionShape(c.shape.get());
  o.setWorldTransform(shapeTransform(c.desc.shape, c.pose));
  o.setUserIndex(int(slot));
  o.setUserIndex2(kColliderObject);
  tagObject(c);
  int flags = moving ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  if (c.desc.isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  o.setCollisionFlags(flags);
  o.forceActivationState(moving ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  world.addCollisionObject(&o, moving ? kGroupMoving : kGroupStatic,
                           moving ? (kGroupStatic | kGroupMoving) : kGroupMoving);
  c.inWorld = true;
}

// The engine gives every collider's world pose; a dynamic body's colliders keep theirs
// relative to the body, so a child object moved by the game moves its collider on the body.
void PhysicsWorld::Impl::syncDynamicLocals() {
  if (!localsStale) return;
  localsStale = false;
  for (uint32_t bs : dynamicBodies) {
    Body& b = bodies[bs];
    if (!b.rigid) continue;
    const btTransform& bodyT = b.rigid->getWorldTransform();
    bool changed = false;
    for (uint32_t cs : b.colliders) {
      Collider& c = colliders[cs];
      if (!c.live || !c.desc.enabled) continue;
      btTransform local = bodyT.inverseTimes(shapeTransform(c.desc.shape, c.pose));
      if (sameTransform(local, c.local)) continue;
      c.local = local;
      if (c.child >= 0) {
        b.compound->updateChildTransform(c.child, local, false);
        changed = true;
      }
    }
    if (changed) {
      b.compound->recalculateLocalAabb();
      world.updateSingleAabb(b.rigid.get());
    }
  }
}

// Dynamic bodies moved (by the step, or by a new pose): carry their colliders' poses (and
// free-standing triggers) along, so a ray before the engine writes the poses back already
// sees them where they are. A collider pose set after the body's moves it on the body.
void PhysicsWorld::Impl::afterStep() {
  for (uint32_t bs : dynamicBodies) carryColliders(bodies[bs]);
}

void PhysicsWorld::Impl::carryColliders(Body& b) {
  const btTransform& bodyT = b.rigid->getWorldTransform();
  b.pose.position = vk3(bodyT.getOrigin());
  b.pose.rotation = vkq(bodyT.getRotation());
  for (uint32_t cs : b.colliders) {
    Collider& c = colliders[cs];
    if (!c.live || !c.desc.enabled) continue;
    btTransform shapeT = bodyT * c.local;
    Quat r = vkq(shapeT.getRotation());
    c.pose.rotation = r;
    c.pose.position = vk3(shapeT.getOrigin()) - r.rotate(scale(c.desc.shape.center, c.pose.scale));
    if (c.inWorld) {
      c.object->setWorldTransform(shapeT);
      world.updateSingleAabb(c.object.get());
    }
  }
}

// ---------------------------------------------------------------------------------------------
// 5. Public operations

PhysicsWorld::PhysicsWorld(PhysicsSettings settings) : impl_(std::make_unique<Impl>(settings)) {}
PhysicsWorld::~PhysicsWorld() = default;

const PhysicsSettings& PhysicsWorld::settings() const { return impl_->settings; }
void PhysicsWorld::setRaysHitTriggers(bool hit) { impl_->settings.raysHitTriggers = hit; }
void PhysicsWorld::setGravity(Vec3 g) {
  if (!isFinite(g)) return;
  impl_->settings.gravity = g;
  impl_->world.setGravity(bt(g));
  for (auto& b : impl_->bodies)
    if (b.live && b.rigid && b.desc.useGravity) b.rigid->setGravity(bt(g));
}

namespace {
bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}
std::string validateLayer(int layer) {
  return layer >= 0 && layer <= 31 ? std::string() : fmt("layer must be 0 to 31, got %g", layer);
}
}  // namespace

ColliderHandle PhysicsWorld::createCollider(const ColliderDesc& desc, const Pose& pose, std::string* error) {
  Impl& w = *impl_;
  std::string e = validateShape(desc.shape);
  if (e.empty()) e = validatePose(pose);
  if (e.empty()) e = validateLayer(desc.layer);
  if (e.empty() && desc.body && !w.get(desc.body)) e = "collider names a rigid body that does not exist";
  if (!e.empty()) {
    fail(error, e);
    return {};
  }
  uint32_t slot;
  if (!w.freeColliders.empty()) {
    slot = w.freeColliders.back();
    w.freeColliders.pop_back();
  } else {
    slot = uint32_t(w.colliders.size());
    w.colliders.emplace_back();
  }
  Collider& c = w.colliders[slot];
  c.generation++;
  if (c.generation == 0) c.generation = 1;
  c.live = true;
  c.desc = desc;
  c.pose = pose;
  c.extent = extentOf(desc.shape, pose.scale);
  c.shape = makeShape(desc.shape, c.extent);
  c.child = -1;
  ++w.liveColliders;
  if (Body* b = w.get(desc.body)) b->colliders.push_back(slot);
  w.touchCollider(slot);
  return w.handleOf(slot);
}

void PhysicsWorld::freeCollider(ColliderHandle h) {
  Impl& w = *impl_;
  Collider* c = w.get(h);
  if (!c) return;
  if (c->inWorld) {
    w.world.removeCollisionObject(c->object.get());
    c->inWorld = false;
  }
  w.dropPairs(h.slot);
  if (Body* b = w.bodyOf(*c)) {
    std::erase(b->colliders, h.slot);
    w.markDirty(*b);
  }
  c->live = false;
  c->object.reset();
  w.graveyard.push_back(std::move(c->shape));  // the compound may hold it until the next flush
  w.detachChild(*c);
  --w.liveColliders;
  w.freeColliders.push_back(h.slot);
}

bool PhysicsWorld::isLive(ColliderHandle h) const { return impl_->get(h) != nullptr; }

bool PhysicsWorld::setColliderPose(ColliderHandle h, const Pose& pose, std::string* error) {
  Impl& w = *impl_;
  Collider* c = w.get(h);
  if (!c) return fail(error, "no such collider");
  // The engine hands every pose in every step; most have not changed (and were valid).
  if (pose.position == c->pose.position && pose.rotation == c->pose.rotation && pose.scale == c->pose.scale)
    return true;
  if (std::string e = validatePose(pose); !e.empty()) return fail(error, e);
  Extent extent = extentOf(c->desc.shape, pose.scale);
  c->pose = pose;
  w.localsStale = true;
  if (!(extent == c->extent)) {
    c->extent = extent;
    w.graveyard.push_back(std::move(c->shape));
    c->shape = makeShape(c->desc.shape, extent);
    w.touchCollider(h.slot);
    return true;
  }
  // A compound child follows at flush; a free-standing object moves now. A static one is
  // re-measured at once (the step skips sleeping objects); a moving one at the next ray or by
  // the step itself, so it is measured once a step however often it is placed.
  if (c->inWorld && !c->dirty) {
    c->object->setWorldTransform(shapeTransform(c->desc.shape, pose));
    if (c->object->getActivationState() != DISABLE_DEACTIVATION) {
      w.world.updateSingleAabb(c->object.get());
    } else if (!c->staleBounds) {
      c->staleBounds = true;
      w.staleBounds.push_back(h.slot);
    }
  }
  return true;
}

bool PhysicsWorld::setColliderShape(ColliderHandle h, const ColliderShape& shape, std::string* error) {
  Impl& w = *impl_;
  Collider* c = w.get(h);
  if (!c) return fail(error, "no such collider");
  if (std::string e = validateShape(shape); !e.empty()) return fail(error, e);
  c->desc.shape = shape;
  c->extent = extentOf(shape, c->pose.scale);
  w.graveyard.push_back(std::move(c->shape));
  c->shape = makeShape(shape, c->extent);
  w.touchCollider(h.slot);
  return true;
}

void PhysicsWorld::setColliderEnabled(ColliderHandle h, bool enabled) {
  Impl& w = *impl_;
  Collider* c = w.get(h);
  if (!c || c->desc.enabled == enabled) return;
  c->desc.enabled = enabled;
  if (!enabled) {
    w.dropPairs(h.slot);
    // Out of rays at once, not only from the next flush on.
    if (c->inWorld) {
      w.world.removeCollisionObject(c->object.get());
      c->inWorld = false;
    }
  }
  w.touchCollider(h.slot);
}

void PhysicsWorld::setColliderTrigger(ColliderHandle h, bool isTrigger) {
  Impl& w = *impl_;
  Collider* c = w.get(h);
  if (!c || c->desc.isTrigger == isTrigger) return;
  c->desc.isTrigger = isTrigger;
  w.touchCollider(h.slot);
}

void PhysicsWorld::setColliderLayer(ColliderHandle h, int layer) {
  if (Collider* c = impl_->get(h); c && validateLayer(layer).empty()) {
    c->desc.layer = layer;
    Impl::tagObject(*c);
  }
}

void PhysicsWorld::setColliderBody(ColliderHandle h, BodyHandle body) {
  Impl& w = *impl_;
  Collider* c = w.get(h);
  if (!c || c->desc.body == body || (body && !w.get(body))) return;
  if (Body* old = w.bodyOf(*c)) {
    std::erase(old->colliders, h.slot);
    w.markDirty(*old);
  }
  w.detachChild(*c);
  c->desc.body = body;
  if (Body* b = w.get(body)) b->colliders.push_back(h.slot);
  // Its pairs may now be ones that the rule does not track, or another body's own.
  w.dropPairs(h.slot);
  w.touchCollider(h.slot);
}

std::optional<ColliderDesc> PhysicsWorld::colliderDesc(ColliderHandle h) const {
  Collider* c = impl_->get(h);
  if (!c) return std::nullopt;
  ColliderDesc d = c->desc;
  if (!impl_->get(d.body)) d.body = {};
  return d;
}

BodyHandle PhysicsWorld::createBody(const BodyDesc& desc, const Pose& pose, std::string* error) {
  Impl& w = *impl_;
  std::string e = validateBody(desc);
  if (e.empty()) e = validatePose(pose);
  if (!e.empty()) {
    fail(error, e);
    return {};
  }
  uint32_t slot;
  if (!w.freeBodies.empty()) {
    slot = w.freeBodies.back();
    w.freeBodies.pop_back();
  } else {
    slot = uint32_t(w.bodies.size());
    w.bodies.emplace_back();
  }
  Body& b = w.bodies[slot];
  b.generation++;
  if (b.generation == 0) b.generation = 1;
  b.live = true;
  b.desc = desc;
  b.pose = pose;
  w.markDirty(b);
  return {slot, b.generation};
}

void PhysicsWorld::freeBody(BodyHandle h) {
  Impl& w = *impl_;
  Body* b = w.get(h);
  if (!b) return;
  b->live = false;
  for (uint32_t cs : b->colliders) {
    w.colliders[cs].desc.body = {};
    w.dropPairs(cs);  // pairs that needed this body to be tracked go silently
  }
  // Rebuilding a dead body takes it out of Bullet and frees its compound.
  w.markDirty(*b);
  w.flush();
  b->colliders.clear();
  w.freeBodies.push_back(h.slot);
}

bool PhysicsWorld::isLive(BodyHandle h) const { return impl_->get(h) != nullptr; }

bool PhysicsWorld::setBodyPose(BodyHandle h, const Pose& pose, std::string* error) {
  Impl& w = *impl_;
  Body* b = w.get(h);
  if (!b) return fail(error, "no such rigid body");
  if (std::string e = validatePose(pose); !e.empty()) return fail(error, e);
  b->pose.scale = pose.scale;
  if (b->rigid) {
    // The engine writes back what the step gave it; only a real change is a teleport.
    btTransform t = bodyTransform(pose);
    if (sameTransform(t, b->rigid->getWorldTransform())) return true;
    w.flush();  // the colliders' places on the body must be current before it moves
    b->rigid->setWorldTransform(t);
    b->rigid->setInterpolationWorldTransform(t);
    if (b->inWorld) w.world.updateSingleAabb(b->rigid.get());
    w.carryColliders(*b);
  }
  b->pose = pose;
  return true;
}

bool PhysicsWorld::setBodyDesc(BodyHandle h, const BodyDesc& desc, std::string* error) {
  Impl& w = *impl_;
  Body* b = w.get(h);
  if (!b) return fail(error, "no such rigid body");
  if (std::string e = validateBody(desc); !e.empty()) return fail(error, e);
  bool typeChanged = b->desc.type != desc.type;
  b->desc = desc;
  if (typeChanged) {
    // Static and moving sides pair differently: start the body's contacts afresh.
    for (uint32_t cs : b->colliders) w.dropPairs(cs);
    if (b->rigid && desc.type != BodyType::Dynamic) b->pose = *bodyPose(h);
  }
  w.markDirty(*b);
  return true;
}

std::optional<Pose> PhysicsWorld::bodyPose(BodyHandle h) const {
  Body* b = impl_->get(h);
  if (!b) return std::nullopt;
  Pose p = b->pose;
  if (b->rigid) {
    const btTransform& t = b->rigid->getWorldTransform();
    p.position = vk3(t.getOrigin());
    p.rotation = vkq(t.getRotation());
  }
  return p;
}

std::optional<BodyDesc> PhysicsWorld::bodyDesc(BodyHandle h) const {
  Body* b = impl_->get(h);
  return b ? std::optional<BodyDesc>(b->desc) : std::nullopt;
}

Vec3 PhysicsWorld::bodyVelocity(BodyHandle h) const {
  Body* b = impl_->get(h);
  return b && b->rigid ? vk3(b->rigid->getLinearVelocity()) : Vec3{};
}

void PhysicsWorld::setBodyVelocity(BodyHandle h, Vec3 v) {
  Body* b = impl_->get(h);
  if (b && b->rigid && withinWorld(v)) b->rigid->setLinearVelocity(bt(v));
}

size_t PhysicsWorld::colliderCount() const { return impl_->liveColliders; }
size_t PhysicsWorld::trackedPairCount() const { return impl_->touching.size(); }
const std::vector<ContactEvent>& PhysicsWorld::events() const { return impl_->events; }

btDiscreteDynamicsWorld* PhysicsWorldAccess::world(PhysicsWorld& w) {
  w.impl_->flush();
  w.impl_->measureStaleBounds(true);
  return &w.impl_->world;
}

void PhysicsWorldAccess::afterLibraryStep(PhysicsWorld& w) {
  w.impl_->events.clear();
  w.impl_->afterStep();
  w.impl_->bookkeeping();
}

// ---------------------------------------------------------------------------------------------
// 6. Ray casts

namespace {

// Whether the segment from `from` to `to` can come within `pad` of the object's shape before
// `fraction` of its length: its shape's own box (tighter than the broad phase's, which is
// aligned to the world axes), widened by `pad`, tested in the object's frame. Bullet's own
// ray test places a surface within about a centimetre, so with a pad well above that, an
// object this refuses is one whose test could only have found nothing nearer than `fraction`.
bool mayMeet(const btCollisionObject& o, const btVector3& from, const btVector3& to, btScalar fraction, btScalar pad) {
  btVector3 lo, hi;
  o.getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
  const btTransform& t = o.getWorldTransform();
  btVector3 a = t.invXform(from);
  btVector3 d = t.getBasis().transpose() * (to - from);
  btScalar enter = 0, leave = fraction;
  for (int i = 0; i < 3; ++i) {
    btScalar l = lo[i] - pad, h = hi[i] + pad;
    if (std::abs(d[i]) < btScalar(1e-12)) {
      if (a[i] < l || a[i] > h) return false;
      continue;
    }
    btScalar t0 = (l - a[i]) / d[i], t1 = (h - a[i]) / d[i];
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
    if (enter > leave) return false;
  }
  return true;
}

constexpr btScalar kRayPad = 0.1f;

struct RayCallback final : btCollisionWorld::RayResultCallback {
  PhysicsWorld::Impl& w;
  btVector3 from, to;
  uint32_t mask;
  bool hitTriggers;
  int64_t slot = -1;
  btVector3 normal{0, 0, 0};

  RayCallback(PhysicsWorld::Impl& world, btVector3 f, btVector3 e, uint32_t m, bool t)
      : w(world), from(f), to(e), mask(m), hitTriggers(t) {}

  bool accepts(const Collider& c) const { return (mask >> c.desc.layer & 1u) && (hitTriggers || !c.desc.isTrigger); }

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (o->getUserIndex2() == kBodyObject) return true;  // its children are tested one by one
    // The object's own tag, not the collider slot: Bullet reads the object next anyway.
    int tag = o->getUserIndex3();
    if (!(mask >> (tag & kLayerBits) & 1u) || (!hitTriggers && (tag & kTriggerTag))) return false;
    // Long rays cross the boxes of many rotated walls and of everything behind the first hit;
    // the exact test costs a convex cast each, the box a few multiplications.
    return mayMeet(*o, from, to, m_closestHitFraction, kRayPad);
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    const btCollisionObject* o = r.m_collisionObject;
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    int64_t s = w.colliderAt(o, child);
    if (s < 0 || size_t(s) >= w.colliders.size()) return m_closestHitFraction;
    const Collider& c = w.colliders[size_t(s)];
    if (!c.live || !accepts(c)) return m_closestHitFraction;
    // A ray from inside a collider leaves it without hitting it.
    if (holds(c.desc.shape, c.extent, w.worldTransformOf(c), from)) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = o;
    slot = s;
    normal = normalInWorldSpace ? r.m_hitNormalLocal : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
  }
};

}  // namespace

std::optional<RayHit> PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float length, uint32_t layerMask,
                                            TriggerQuery triggers) {
  Impl& w = *impl_;
  if (!withinWorld(origin) || !isFinite(direction) || std::isnan(length) || length <= 0 || layerMask == 0)
    return std::nullopt;
  float dl = vk::length(direction);
  if (!(dl > 1e-12f) || !std::isfinite(dl)) return std::nullopt;
  Vec3 dir = direction / dl;
  length = std::min(length, kMaxRayLength);
  w.flush();
  w.measureStaleBounds(true);
  btVector3 from = bt(origin), to = bt(origin + dir * length);
  bool hitTriggers = triggers == TriggerQuery::UseSetting ? w.settings.raysHitTriggers : triggers == TriggerQuery::Hit;
  RayCallback cb(w, from, to, layerMask, hitTriggers);
  w.world.rayTest(from, to, cb);
  if (cb.slot < 0) return std::nullopt;
  const Collider& c = w.colliders[size_t(cb.slot)];
  RayHit hit;
  hit.collider = w.handleOf(uint32_t(cb.slot));
  hit.colliderUserId = c.desc.userId;
  if (const Body* b = w.get(c.desc.body)) {
    hit.body = c.desc.body;
    hit.bodyUserId = b->desc.userId;
  }
  hit.distance = cb.m_closestHitFraction * length;
  hit.point = origin + dir * hit.distance;
  btVector3 n = cb.normal;
  hit.normal = n.length2() > 0 ? vk3(n.normalized()) : -dir;
  return hit;
}

namespace {

struct SweepCallback final : btCollisionWorld::ConvexResultCallback {
  PhysicsWorld::Impl& w;
  btVector3 motion;
  uint32_t mask;
  const std::function<bool(uint64_t)>& skip;
  int64_t slot = -1;
  btVector3 normal{0, 0, 0}, point{0, 0, 0};

  SweepCallback(PhysicsWorld::Impl& world, btVector3 m, uint32_t layers, const std::function<bool(uint64_t)>& s)
      : w(world), motion(m), mask(layers), skip(s) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (o->getUserIndex2() == kBodyObject) return true;  // its children are tested one by one
    int tag = o->getUserIndex3();
    if (!(mask >> (tag & kLayerBits) & 1u) || (tag & kTriggerTag)) return false;
    // The mover's own colliders overlap it all the way: leave them out before the costly test.
    uint32_t slot = uint32_t(o->getUserIndex());
    return !(skip && slot < w.colliders.size() && skip(w.colliders[slot].desc.userId));
  }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    const btCollisionObject* o = r.m_hitCollisionObject;
    int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    int64_t s = w.colliderAt(o, child);
    if (s < 0 || size_t(s) >= w.colliders.size()) return m_closestHitFraction;
    const Collider& c = w.colliders[size_t(s)];
    if (!c.live || c.desc.isTrigger || !(mask >> c.desc.layer & 1u)) return m_closestHitFraction;
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // Touching a surface while moving along it or away from it is no obstacle.
    if (n.dot(motion) >= -1e-6f * motion.length()) return m_closestHitFraction;
    if (skip && skip(c.desc.userId)) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    slot = s;
    normal = n;
    point = r.m_hitPointLocal;
    return r.m_hitFraction;
  }
};

}  // namespace

std::optional<SweepHit> PhysicsWorld::sweepCapsule(float radius, float height, Vec3 from, Vec3 to, uint32_t layerMask,
                                                   const std::function<bool(uint64_t)>& skip) {
  Impl& w = *impl_;
  if (!withinWorld(from) || !withinWorld(to) || !positive(radius) || !positive(height) || layerMask == 0)
    return std::nullopt;
  btVector3 a = bt(from), b = bt(to);
  if ((b - a).length2() < 1e-12f) return std::nullopt;
  w.flush();
  w.measureStaleBounds(true);
  btCapsuleShape capsule(radius, std::max(0.0f, height - 2 * radius));
  SweepCallback cb(w, b - a, layerMask, skip);
  btTransform start(btQuaternion::getIdentity(), a), end(btQuaternion::getIdentity(), b);
  w.world.convexSweepTest(&capsule, start, end, cb, 0);
  if (cb.slot < 0) return std::nullopt;
  SweepHit hit;
  hit.collider = w.handleOf(uint32_t(cb.slot));
  hit.colliderUserId = w.colliders[size_t(cb.slot)].desc.userId;
  hit.fraction = cb.m_closestHitFraction;
  hit.point = vk3(cb.point);
  hit.normal = cb.normal.length2() > 0 ? vk3(cb.normal.normalized()) : normalize(from - to);
  return hit;
}

// ---------------------------------------------------------------------------------------------
// 7. The step and contact bookkeeping

bool PhysicsWorld::step(float dt) {
  Impl& w = *impl_;
  w.events.clear();
  if (!std::isfinite(dt) || dt <= 0) return false;
  w.flush();
  w.measureStaleBounds(false);  // the step measures every moving object anyway
  w.world.stepSimulation(dt, 0, dt);
  w.afterStep();
  w.bookkeeping();
  return true;
}

void PhysicsWorld::Impl::bookkeeping() {
  points.clear();
  const int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    const int n = m->getNumContacts();
    if (n == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    for (int p = 0; p < n; ++p) {
      const btManifoldPoint& pt = m->getContactPoint(p);
      int64_t s0 = colliderAt(o0, pt.m_index0), s1 = colliderAt(o1, pt.m_index1);
      if (s0 < 0 || s1 < 0 || s0 == s1) continue;
      if (!colliders[size_t(s0)].live || !colliders[size_t(s1)].live) continue;
      PairKey key = pairKey(uint32_t(s0), uint32_t(s1));
      bool zeroIsA = keyA(key) == uint32_t(s0);
      // Bullet's normal lies on body 1 and points toward body 0.
      points.push_back({key, pt.getDistance(), zeroIsA ? pt.m_positionWorldOnB : pt.m_positionWorldOnA,
                        zeroIsA ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB});
    }
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const PointRecord& a, const PointRecord& b) { return a.key < b.key; });

  // A pair starts touching when its shapes overlap and keeps touching while Bullet keeps any
  // contact point for it (within its small breaking distance), so resting contacts that
  // hover around zero separation do not flicker.
  nextTouching.clear();
  for (size_t i = 0; i < points.size();) {
    size_t j = i;
    bool overlap = false;
    while (j < points.size() && points[j].key == points[i].key) overlap |= points[j++].separation <= 0;
    PairKey key = points[i].key;
    if (overlap || std::binary_search(touching.begin(), touching.end(), key)) nextTouching.push_back(key);
    i = j;
  }

  auto emit = [&](PairKey key, bool start) {
    const Collider& a = colliders[keyA(key)];
    const Collider& b = colliders[keyB(key)];
    bool trigger = a.desc.isTrigger || b.desc.isTrigger;
    ContactEvent e;
    e.kind = trigger ? (start ? ContactKind::TriggerEnter : ContactKind::TriggerExit)
                     : (start ? ContactKind::CollisionStart : ContactKind::CollisionEnd);
    e.a = handleOf(keyA(key));
    e.b = handleOf(keyB(key));
    e.userIdA = a.desc.userId;
    e.userIdB = b.desc.userId;
    if (const Body* ba = get(a.desc.body)) e.bodyA = a.desc.body, e.bodyUserIdA = ba->desc.userId;
    if (const Body* bb = get(b.desc.body)) e.bodyB = b.desc.body, e.bodyUserIdB = bb->desc.userId;
    if (start && !trigger) {
      auto it = std::lower_bound(points.begin(), points.end(), key,
                                 [](const PointRecord& r, PairKey k) { return r.key < k; });
      for (; it != points.end() && it->key == key && e.pointCount < int(e.points.size()); ++it)
        e.points[size_t(e.pointCount++)] = {vk3(it->onB), it->separation};
      if (e.pointCount > 0) {
        auto first = std::lower_bound(points.begin(), points.end(), key,
                                      [](const PointRecord& r, PairKey k) { return r.key < k; });
        e.normal = vk3(first->normal.normalized());
      }
    }
    events.push_back(e);
  };

  // Merge the two sorted lists: what is only in the old one ended, only in the new one started.
  size_t i = 0, j = 0;
  while (i < touching.size() || j < nextTouching.size()) {
    if (j == nextTouching.size() || (i < touching.size() && touching[i] < nextTouching[j])) {
      emit(touching[i++], false);
    } else if (i == touching.size() || nextTouching[j] < touching[i]) {
      emit(nextTouching[j++], true);
    } else {
      ++i, ++j;
    }
  }
  touching.swap(nextTouching);
}

}  // namespace vk
