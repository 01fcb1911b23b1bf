// Physics for scene objects: collider and rigid-body components, ray casts, and the contact
// call-backs (onTriggerEnter/Exit, onCollisionEnter/Exit) the engine delivers to components.
//
// The engine carries every live collider and body into the physics world before each fixed
// step: world pose (position, rotation, lossy scale), shape fields, `isTrigger`, the object's
// layer and the rigid body it belongs to (the nearest live Rigidbody on its object or an
// ancestor). So a transform set by the game, or by the driver's `move`, takes effect at the next
// step, and teleporting into a volume enters it there. Dynamic bodies write their new pose back
// to their transform after each step.
//
// Invariants:
// - Fixed steps run on the game clock, `fixedDeltaTime()` apart, whatever the frame length; a
//   time scale of 0 runs none.
// - Only colliders that are enabled and on an object active in the hierarchy exist in the
//   physics world. Disabling, deactivating or destroying one ends its contacts without any
//   exit or end call-back; enabling it again inside a volume is a new entry.
// - Contacts are reported only between pairs where at least one side belongs to a kinematic or
//   dynamic Rigidbody: two colliders without bodies (or with static ones) never report.
// - Each start and end of a contact is delivered once, to every component (enabled or not) of
//   the collider's object and, when the body sits on another object, of the body's object.
//   Trigger call-backs receive the other collider; collision call-backs a Collision record of
//   the other party. A contact whose collider left the world during an earlier call-back of the
//   same step is not delivered.
// - Rays see colliders join and leave at once (enable, disable, activation, destruction), and
//   everything else (poses, shapes, flags, layers) as carried in at the frame's physics phase.
//   They hit trigger volumes as `raysHitTriggers()` says (default true), and never hit a
//   collider whose volume holds their origin.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/physics/physics_world.h"

namespace vk {

class Rigidbody;

// The base of the three collider shapes; trigger and collision call-backs pass the other one.
class Collider : public Component {
 public:
  bool isTrigger = false;
  Vec3 center;  // in the object's local space

  // The rigid body this collider moves with (on its object or an ancestor), or none.
  Ref<Rigidbody> attachedRigidbody() const;

  virtual ColliderShape shape() const = 0;

  void onEnable();
  void onDisable();

 private:
  friend struct PhysicsScene;
  ColliderHandle handle_;    // in the physics world while live and valid
  ColliderShape lastShape_;  // what the world was last given
  bool lastTrigger_ = false;
  int lastLayer_ = 0;
  BodyHandle lastBody_;
  std::string refused_;  // the last error reported for it, so each is reported once
  // Remembered between carry-ins, so a collider that did not move costs next to nothing: the
  // transforms from the root down to its own, each with the local pose it had when the world
  // pose was last worked out, and the body found above it. Both hold while the engine's
  // hierarchy and the scene's set of bodies stay as they were.
  struct Link {
    const Transform* transform;
    Vec3 position;
    Quat rotation;
    Vec3 scale;
  };
  std::vector<Link> links_;
  Rigidbody* body_ = nullptr;
  BodyHandle bodyHandle_;  // body_'s, which changes only as bodies join or leave
  uint64_t linksHierarchy_ = 0, linksBodies_ = 0;
  bool linked_ = false;
  bool poseKnown_ = false;  // pose_ is what the local poses in links_ give
  bool posed_ = false;      // and the world holds it, with nothing else to move it there
  Pose pose_;
};

class BoxCollider : public Collider {
 public:
  Vec3 size = Vec3::one();
  ColliderShape shape() const override { return ColliderShape::box(size, center); }
  static void describe(ClassBuilder<BoxCollider>& c);
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
  ColliderShape shape() const override { return ColliderShape::sphere(radius, center); }
  static void describe(ClassBuilder<SphereCollider>& c);
};

class CapsuleCollider : public Collider {
 public:
  float radius = 0.5f;
  float height = 2;   // full height, caps included
  int direction = 1;  // 0 = X, 1 = Y, 2 = Z axis of the object
  ColliderShape shape() const override { return ColliderShape::capsule(radius, height, direction, center); }
  static void describe(ClassBuilder<CapsuleCollider>& c);
};

template <>
struct EnumNames<BodyType> {
  static constexpr std::pair<BodyType, const char*> names[] = {
      {BodyType::Static, "static"}, {BodyType::Kinematic, "kinematic"}, {BodyType::Dynamic, "dynamic"}};
};

// A rigid body: its colliders (on its object and on children without a body of their own) move
// as one. Kinematic bodies follow their transform; dynamic ones fall and are pushed.
// Scene files and `expect field` name the kind `bodyType` ("static", "kinematic", "dynamic"):
// the word "type" names a component's class there.
class Rigidbody : public Component {
 public:
  BodyType bodyType = BodyType::Dynamic;
  float mass = 1;
  bool useGravity = true;

  Vec3 velocity() const;  // dynamic bodies; zero otherwise
  void setVelocity(Vec3 v);

  void onEnable();
  void onDisable();
  static void describe(ClassBuilder<Rigidbody>& c);

 private:
  friend struct PhysicsScene;
  BodyHandle handle_;
  std::string refused_;
};

struct ContactPoint {
  Vec3 point;
  Vec3 normal;       // unit, pointing away from the other party toward the receiver
  float separation;  // negative while overlapping
};

// What a collision call-back receives: the other party of the contact.
struct Collision {
  Ref<Collider> collider;              // the other party's collider
  Ref<Rigidbody> rigidbody;            // its rigid body, or none
  std::vector<ContactPoint> contacts;  // at the start; empty at the end

  // The other party's scene object: its rigid body's object if it has one, else its collider's.
  ObjRef gameObject() const;
  TransformRef transform() const { return TransformRef(gameObject()); }
};

struct RaycastHit {
  Ref<Collider> collider;
  Ref<Rigidbody> rigidbody;  // the body the collider belongs to, or none
  // The hit transform: the rigid body's object when the collider belongs to one, else the
  // collider's own object.
  TransformRef transform;
  Vec3 point;
  Vec3 normal;
  float distance = 0;
};

// The first collider along the ray within maxDistance on a layer of layerMask (bit n = layer n),
// trigger volumes as raysHitTriggers() says. A zero or non-finite direction, or a negative
// distance, hits nothing.
std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask);

// What an upright capsule moved through the world met first (sweepCapsule).
struct CapsuleHit {
  Ref<Collider> collider;
  Vec3 point;
  Vec3 normal;         // unit, facing the capsule
  float fraction = 1;  // of the way from start to end
};

// Sweeps an upright capsule (radius, full height, centred at `from`) to `to` through the solid
// colliders on a layer of layerMask, as carried in; triggers, surfaces it moves along or away
// from, and colliders on `self` or below it never stop it.
std::optional<CapsuleHit> sweepCapsule(float radius, float height, Vec3 from, Vec3 to, uint32_t layerMask,
                                       const GameObject* self = nullptr);

// Whether rays hit trigger volumes: the one engine setting, default true.
bool raysHitTriggers();
void setRaysHitTriggers(bool hit);

// When on, every contact start and end is traced as `physics.KIND PATH_A PATH_B` (KIND one of
// trigger-enter, trigger-exit, collision-start, collision-end), for the driver's `contacts`.
void setTraceContacts(bool on);

// Length of a fixed physics step in seconds of the game clock (default 0.02).
float fixedDeltaTime();
void setFixedDeltaTime(float seconds);  // refused unless finite and positive

}  // namespace vk
