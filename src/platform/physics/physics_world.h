// The physics world: colliders, rigid bodies, ray casts and contact events, by handle.
//
// The engine owns scene objects; this service owns only their physical stand-ins. Each fixed
// step the engine writes the world poses of its colliders and bodies in (setColliderPose,
// setBodyPose), calls step(), reads the poses of dynamic bodies back and delivers events().
// Nothing of the physics library shows here: handles, plain descriptions and vk math only.
//
// Invariants:
// - A handle carries a generation: once a collider or body is freed its handle resolves to
//   nothing, even after the slot is reused.
// - Only enabled, live colliders are in the world: disabled or freed ones are never hit by
//   rays and touch nothing.
// - Contact pairs: a pair of colliders is tracked only when at least one of them belongs to a
//   kinematic or dynamic body. Two colliders that are both static (no body, or a static body)
//   never report a contact, whatever their overlap; a trigger volume without a body therefore
//   notices only things that carry a moving body.
// - Each tracked pair reports one start (trigger enter / collision start) when it begins to
//   touch and one end when it stops touching while both sides stay enabled. A collider that is
//   disabled or freed leaves its pairs silently: no end event ever follows for them. A collider
//   moved away by a new pose ends its pairs at the next step as usual; one moved into a volume
//   starts there at the next step.
// - A pair is a trigger pair when either side is a trigger; it never pushes anything.
// - Rays: the first hit only, nothing before the origin, and a ray never hits a collider whose
//   volume holds its origin (it passes out of it and goes on to what lies beyond).
// - Bad input is refused with an error text and leaves the world as it was.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/math.h"

namespace vk {

struct ColliderHandle {
  uint32_t slot = 0;
  uint32_t generation = 0;  // 0 never names a live collider
  constexpr bool operator==(const ColliderHandle&) const = default;
  constexpr explicit operator bool() const { return generation != 0; }
};

struct BodyHandle {
  uint32_t slot = 0;
  uint32_t generation = 0;  // 0 never names a live body: "no body"
  constexpr bool operator==(const BodyHandle&) const = default;
  constexpr explicit operator bool() const { return generation != 0; }
};

enum class ShapeKind : uint8_t { Box, Sphere, Capsule };

// The collider's shape in its object's local space, before the object's scale.
struct ColliderShape {
  ShapeKind kind = ShapeKind::Box;
  Vec3 size = Vec3::one();  // box: full edge lengths
  float radius = 0.5f;      // sphere, capsule
  float height = 2.0f;      // capsule: full height, caps included (a sphere when <= 2 radius)
  int direction = 1;        // capsule axis: 0 = X, 1 = Y, 2 = Z
  Vec3 center = Vec3::zero();

  static ColliderShape box(Vec3 size, Vec3 center = {}) { return {ShapeKind::Box, size, 0.5f, 2.0f, 1, center}; }
  static ColliderShape sphere(float radius, Vec3 center = {}) {
    return {ShapeKind::Sphere, Vec3::one(), radius, 2.0f, 1, center};
  }
  static ColliderShape capsule(float radius, float height, int direction = 1, Vec3 center = {}) {
    return {ShapeKind::Capsule, Vec3::one(), radius, height, direction, center};
  }
};

// A scene object's world placement as the engine sees it. The scale is the lossy world scale:
// a box takes it per axis; a sphere takes its largest component, a capsule its axis component
// for the height and the largest of the other two for the radius.
struct Pose {
  Vec3 position;
  Quat rotation;
  Vec3 scale = Vec3::one();
};

struct ColliderDesc {
  ColliderShape shape;
  uint64_t userId = 0;  // the engine's id of the collider component; echoed in hits and events
  int layer = 0;        // layer of the collider's scene object, 0..31
  bool enabled = true;
  bool isTrigger = false;
  BodyHandle body;  // the rigid body the collider belongs to, or none
};

enum class BodyType : uint8_t { Static, Kinematic, Dynamic };

struct BodyDesc {
  BodyType type = BodyType::Dynamic;
  float mass = 1.0f;  // dynamic bodies only; must be positive and finite
  bool useGravity = true;
  uint64_t userId = 0;  // the engine's id of the rigid-body component
};

struct RayHit {
  ColliderHandle collider;
  uint64_t colliderUserId = 0;
  BodyHandle body;          // none when the collider belongs to no body
  uint64_t bodyUserId = 0;  // 0 when there is no body
  Vec3 point;
  Vec3 normal;         // unit, facing the ray
  float distance = 0;  // from the origin along the ray
};

// What a capsule sweep met first: `fraction` of the way from start to end (0..1), the point of
// contact and the surface normal there, facing the capsule.
struct SweepHit {
  ColliderHandle collider;
  uint64_t colliderUserId = 0;
  Vec3 point;
  Vec3 normal;
  float fraction = 1;
};

// How a ray treats trigger volumes; UseSetting follows PhysicsSettings::raysHitTriggers.
enum class TriggerQuery : uint8_t { UseSetting, Hit, Ignore };

struct ContactSample {
  Vec3 point;        // on the surface of B
  float separation;  // negative while the two overlap
};

enum class ContactKind : uint8_t { TriggerEnter, TriggerExit, CollisionStart, CollisionEnd };

// One change of one contact pair. A and B are ordered by handle, not by who moved; deliver
// the event to both sides. Points and normal are filled for CollisionStart only.
struct ContactEvent {
  ContactKind kind;
  ColliderHandle a, b;
  uint64_t userIdA = 0, userIdB = 0;
  BodyHandle bodyA, bodyB;
  uint64_t bodyUserIdA = 0, bodyUserIdB = 0;
  Vec3 normal;  // unit, from B toward A
  std::array<ContactSample, 4> points{};
  int pointCount = 0;
};

struct PhysicsSettings {
  Vec3 gravity{0, -9.81f, 0};
  // Whether rays hit trigger volumes unless a caller says otherwise. Default true: a trigger
  // volume stops a ray like any other collider; the game's look and aim rays follow this.
  bool raysHitTriggers = true;
};

// The longest ray; longer (or infinite) lengths are cut to it.
constexpr float kMaxRayLength = 1.0e6f;
// Positions further out than this from the origin are refused: the physics library loses
// all precision there and its bounding volumes overflow.
constexpr float kMaxCoordinate = 1.0e7f;

// Error text for a shape the world would refuse, or empty when it is valid. The scene loader
// calls this to refuse a bad collider with a clear message.
std::string validateShape(const ColliderShape& shape);
// Error text for a pose that cannot be placed (non-finite, too far out, zero rotation).
std::string validatePose(const Pose& pose);
std::string validateBody(const BodyDesc& desc);

class PhysicsWorld {
 public:
  explicit PhysicsWorld(PhysicsSettings settings = {});
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  const PhysicsSettings& settings() const;
  void setRaysHitTriggers(bool hit);
  void setGravity(Vec3 gravity);

  // Colliders. Creation refuses bad shapes and poses (returns no handle and sets *error).
  ColliderHandle createCollider(const ColliderDesc& desc, const Pose& pose, std::string* error = nullptr);
  void freeCollider(ColliderHandle c);  // silently ends its pairs; no event
  bool isLive(ColliderHandle c) const;
  bool setColliderPose(ColliderHandle c, const Pose& pose, std::string* error = nullptr);
  bool setColliderShape(ColliderHandle c, const ColliderShape& shape, std::string* error = nullptr);
  void setColliderEnabled(ColliderHandle c, bool enabled);  // disabling ends pairs silently
  void setColliderTrigger(ColliderHandle c, bool isTrigger);
  void setColliderLayer(ColliderHandle c, int layer);
  void setColliderBody(ColliderHandle c, BodyHandle body);
  std::optional<ColliderDesc> colliderDesc(ColliderHandle c) const;

  // Rigid bodies. A dynamic body moves under gravity and contacts; read its pose after step().
  BodyHandle createBody(const BodyDesc& desc, const Pose& pose, std::string* error = nullptr);
  void freeBody(BodyHandle b);  // its colliders stay, belonging to no body
  bool isLive(BodyHandle b) const;
  bool setBodyPose(BodyHandle b, const Pose& pose, std::string* error = nullptr);
  bool setBodyDesc(BodyHandle b, const BodyDesc& desc, std::string* error = nullptr);
  std::optional<Pose> bodyPose(BodyHandle b) const;
  std::optional<BodyDesc> bodyDesc(BodyHandle b) const;
  Vec3 bodyVelocity(BodyHandle b) const;
  void setBodyVelocity(BodyHandle b, Vec3 velocity);

  // The first collider along the ray within `length`, on a layer in `layerMask`. A zero or
  // non-finite direction, or a negative or NaN length, hits nothing.
  std::optional<RayHit> raycast(Vec3 origin, Vec3 direction, float length, uint32_t layerMask,
                                TriggerQuery triggers = TriggerQuery::UseSetting);

  // Sweeps an upright capsule (radius, full height, caps included, centred at `from`) to `to`
  // and returns the first solid collider it meets on a layer of `layerMask`. Triggers never stop
  // it, nor does a surface it moves along or away from (a capsule standing on the ground slides
  // over it), nor a collider for which `skip(userId)` says true (the mover's own colliders).
  // Bad input (non-finite ends, a non-positive size) meets nothing.
  std::optional<SweepHit> sweepCapsule(float radius, float height, Vec3 from, Vec3 to, uint32_t layerMask,
                                       const std::function<bool(uint64_t userId)>& skip = {});

  // Advances the world by dt seconds (refused unless finite and positive) and replaces
  // events() with the contact changes of this step, in a fixed order.
  bool step(float dt);
  const std::vector<ContactEvent>& events() const;

  size_t colliderCount() const;
  size_t trackedPairCount() const;

  struct Impl;

 private:
  friend struct PhysicsWorldAccess;  // benchmarks reach the library's world through it
  std::unique_ptr<Impl> impl_;
};

}  // namespace vk
