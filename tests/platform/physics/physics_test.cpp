/*
 * Tests `PhysicsWorld` directly, without engine or components: rays, contact events and the
 * refusal of bad input. Bodies and colliders are created from descriptions with world poses and
 * addressed through handles. Stepping the world fills `events()` with the contacts that began or
 * ended in that step, while ray queries also work before any step. Most tests share the fixture's
 * world, and those that need a fresh world per case make their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/physics/physics_world.h"

namespace vk {
namespace {

// A pose without rotation, which is what most cases need. The scale matters only to colliders.
Pose at(Vec3 p, Vec3 scale = Vec3::one()) { return {p, Quat::identity(), scale}; }

// With the default empty body handle the collider belongs to no body and acts as static.
ColliderDesc solid(ColliderShape shape, BodyHandle body = {}, uint64_t id = 0) {
  ColliderDesc d;
  d.shape = shape;
  d.body = body;
  d.userId = id;
  return d;
}
ColliderDesc trigger(ColliderShape shape) {
  ColliderDesc d = solid(shape);
  d.isTrigger = true;
  return d;
}

struct PhysicsTest : ::testing::Test {
  // GoogleTest builds a new fixture for each test, so handles, settings and tracked pairs don't
  // carry over.
  PhysicsWorld world;

  // `pos` is the collider's world position even when a body is given, not an offset from that
  // body. `size` holds full edge lengths.
  ColliderHandle box(Vec3 pos, Vec3 size = Vec3::one(), int layer = 0, bool trigger = false, BodyHandle body = {},
                     uint64_t id = 0) {
    ColliderDesc d;
    d.shape = ColliderShape::box(size);
    d.layer = layer;
    d.isTrigger = trigger;
    d.body = body;
    d.userId = id;
    ColliderHandle h = world.createCollider(d, at(pos));
    // Reports a refused box at the place where it was made, so later checks aren't read against an
    // empty handle.
    EXPECT_TRUE(h);
    return h;
  }
  // A sphere on a kinematic body of its own: the usual moving thing that sets off volumes.
  struct Mover {
    BodyHandle body;
    ColliderHandle collider;
  };
  Mover mover(Vec3 pos, float radius = 0.25f, BodyType type = BodyType::Kinematic) {
    Mover m;
    m.body = world.createBody({type, 1, true, 0}, at(pos));
    ColliderDesc d;
    d.shape = ColliderShape::sphere(radius);
    d.body = m.body;
    m.collider = world.createCollider(d, at(pos));
    return m;
  }
  // For a kinematic body both poses are set, because the collider has a world pose of its own.
  // Moving only the body would leave it to the world whether the shape follows.
  void place(const Mover& m, Vec3 pos) {
    world.setBodyPose(m.body, at(pos));
    world.setColliderPose(m.collider, at(pos));
  }
  // `events()` covers only the latest step, so they are collected after every one. Reading them
  // once at the end would lose all but the last step's.
  std::vector<ContactEvent> stepAll(int n) {
    std::vector<ContactEvent> all;
    for (int i = 0; i < n; ++i) {
      EXPECT_TRUE(world.step(1.0f / 50));
      all.insert(all.end(), world.events().begin(), world.events().end());
    }
    return all;
  }
};

// Which collider becomes `a` and which `b` is not fixed, so a pair counts in either order.
int count(const std::vector<ContactEvent>& es, ContactKind kind, ColliderHandle x, ColliderHandle y) {
  int n = 0;
  for (const auto& e : es)
    if (e.kind == kind && ((e.a == x && e.b == y) || (e.a == y && e.b == x))) ++n;
  return n;
}

// ---------------------------------------------------------------------------------------------
// Rays

TEST_F(PhysicsTest, LayerMasksSelectAcrossAllThirtyTwoLayers) {
  // The first and last layer plus one between them, so a mask treated as signed or cut short at
  // the top bit would show.
  const int layers[] = {0, 13, 31};
  // 8193 is bit 13 plus bit 0, so it must select two of the three boxes. The literals are unsigned
  // because bit 31 is the sign bit of an int.
  const uint32_t masks[] = {0u, 1u, 1u << 13, 1u << 31, 8193u, ~0u, ~(1u << 13)};
  ColliderHandle boxes[3];
  // The boxes stand 10 apart in x and each is met by its own ray, so no box can hide another.
  for (int i = 0; i < 3; ++i) boxes[i] = box({float(i) * 10, 0, 5}, Vec3::one(), layers[i]);
  for (uint32_t mask : masks) {
    for (int i = 0; i < 3; ++i) {
      auto hit = world.raycast({float(i) * 10, 0, 0}, Vec3::forward(), 20, mask);
      bool expected = (mask >> layers[i]) & 1u;
      ASSERT_EQ(hit.has_value(), expected) << "layer " << layers[i] << " mask " << mask;
      if (hit) {
        EXPECT_EQ(hit->collider, boxes[i]);
      }
    }
  }
}

TEST_F(PhysicsTest, RayReportsTheNearestHitWithPointNormalAndDistance) {
  // Made far to near, so the answer cannot come from creation order.
  box({0, 0, 30});
  ColliderHandle excluded = box({0, 0, 10}, Vec3::one(), 5);
  ColliderHandle middle = box({0, 0, 20}, {4, 4, 2});
  // The direction has length 3 on purpose: the distance must come back in world units, 19, and not
  // as a multiple of the given vector. The middle box is 2 deep, so its front is at 20 - 1.
  auto hit = world.raycast({0, 0, 0}, {0, 0, 3}, 100, ~(1u << 5));
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, middle);
  EXPECT_NEAR(hit->distance, 19, 1e-3);
  EXPECT_NEAR(hit->point.z, 19, 1e-3);
  EXPECT_NEAR(hit->normal.z, -1, 1e-3);
  // These boxes were made without a body, so the hit has none to name.
  EXPECT_FALSE(hit->body);
  // The same ray with all layers allowed finds the box at 10, showing that only the mask had
  // hidden it.
  hit = world.raycast({0, 0, 0}, Vec3::forward(), 100, ~0u);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, excluded);
  // The length is just short of the middle box's front face at 19, so the ray ends before it.
  EXPECT_FALSE(world.raycast({0, 0, 0}, Vec3::forward(), 18.9f, ~(1u << 5))) << "length bounds the ray";
}

// Each distance is 10, plus any centre offset, minus the shape's half extent along Z. Scaled by 3,
// a box 2 deep has half extent 3, giving 7; moved 3 along Z, the unscaled box gives 10 + 3 - 1 =
// 12. A sphere uses its largest scale, so stretching X alone still gives 7. A capsule's height
// includes its caps, and one shorter than its caps acts as a sphere of its radius: 10 - 1 = 9.
TEST_F(PhysicsTest, ShapesAreMeasuredWithCentreRotationAndLossyScale) {
  struct Case {
    const char* name;
    ColliderShape shape;
    Pose pose;
    float distance;  // along +Z from the origin, on the ray x = y = 0
  };
  // Turned by 90 degrees about Y, the box's 4-wide X side lies along the ray, so its front is at
  // 10 - 2 = 8.
  Pose turned{{0, 0, 10}, Quat::axisAngle(Vec3::up(), 90), Vec3::one()};
  const Case cases[] = {
      {"box", ColliderShape::box({1, 1, 2}), at({0, 0, 10}), 9},
      {"box centre", ColliderShape::box({1, 1, 2}, {0, 0, 3}), at({0, 0, 10}), 12},
      {"box scaled", ColliderShape::box({1, 1, 2}), at({0, 0, 10}, {1, 1, 3}), 7},
      {"box turned", ColliderShape::box({4, 1, 2}), turned, 8},
      {"sphere", ColliderShape::sphere(1.5f), at({0, 0, 10}), 8.5f},
      {"sphere takes largest scale", ColliderShape::sphere(1), at({0, 0, 10}, {3, 1, 1}), 7},
      {"capsule along Z", ColliderShape::capsule(0.5f, 4, 2), at({0, 0, 10}), 8},
      {"capsule along Y", ColliderShape::capsule(0.5f, 4, 1), at({0, 0, 10}), 9.5f},
      {"capsule shorter than its caps", ColliderShape::capsule(1, 1, 2), at({0, 0, 10}), 9},
  };
  for (const Case& c : cases) {
    // A fresh world per case, otherwise shapes left from earlier cases would stand in the ray's
    // way.
    PhysicsWorld w;
    ASSERT_TRUE(w.createCollider(solid(c.shape), c.pose)) << c.name;
    auto hit = w.raycast({0, 0, 0}, Vec3::forward(), 50, ~0u);
    ASSERT_TRUE(hit) << c.name;
    EXPECT_NEAR(hit->distance, c.distance, 5e-3) << c.name;
  }
}

TEST_F(PhysicsTest, RayFromInsideAColliderPassesOutOfItToWhatLiesBeyond) {
  // Reaches from -2 to 2 on each axis, so a ray from the origin starts inside it.
  ColliderHandle around = box({0, 0, 0}, {4, 4, 4});
  EXPECT_FALSE(world.raycast({0, 0, 0}, Vec3::forward(), 50, ~0u)) << "nothing beyond yet";
  ColliderHandle beyond = box({0, 0, 10});
  auto hit = world.raycast({0, 0, 0}, Vec3::forward(), 50, ~0u);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, beyond);
  // The same box is hit from outside, and nothing behind the origin counts.
  hit = world.raycast({0, 0, -5}, Vec3::forward(), 50, ~0u);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, around);
  // From z = 20 looking forward, both boxes lie behind the origin.
  EXPECT_FALSE(world.raycast({0, 0, 20}, Vec3::forward(), 50, ~0u));
  // Inside a collider of a dynamic body (a child of a compound) behaves the same.
  Mover m = mover({0, 0, 30}, 2, BodyType::Dynamic);
  world.setGravity({});
  // Starts at the sphere's centre and looks back. The sphere around the origin is passed over and
  // the box at z = 10 is hit.
  hit = world.raycast({0, 0, 30}, -Vec3::forward(), 50, ~0u);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, beyond);
  (void)m;
}

TEST_F(PhysicsTest, BadRaysHitNothing) {
  // Lies straight ahead of most of the bad rays, so a miss means the ray was refused and not that
  // nothing was there.
  box({0, 0, 5});
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    Vec3 origin, dir;
    float length;
  } bad[] = {{{}, {}, 10},
             {{}, {nan, 0, 1}, 10},
             {{}, {0, 0, inf}, 10},
             {{}, Vec3::forward(), -1},
             {{}, Vec3::forward(), nan},
             {{}, Vec3::forward(), 0},
             {{nan, 0, 0}, Vec3::forward(), 10}};
  // Each case has one fault: a zero or non-finite direction, a negative, NaN or zero length, or a
  // NaN origin. They count as a miss, not as an error.
  for (const Case& c : bad) EXPECT_FALSE(world.raycast(c.origin, c.dir, c.length, ~0u));
  EXPECT_TRUE(world.raycast({}, Vec3::forward(), inf, ~0u)) << "an endless ray is cut, not refused";
}

TEST_F(PhysicsTest, HitNamesTheBodyOfAColliderOnAChildObject) {
  // The body sits on a parent object at the origin; its collider is on a child 5 units ahead.
  BodyHandle parent = world.createBody({BodyType::Kinematic, 1, false, 77}, at({0, 0, 0}));
  // The user ids 77 and 42 differ, so a mix-up between the body's id and the collider's would
  // show.
  ColliderHandle child = box({0, 0, 5}, Vec3::one(), 0, false, parent, 42);
  auto hit = world.raycast({0, 0, -5}, Vec3::forward(), 50, ~0u);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, child);
  EXPECT_EQ(hit->colliderUserId, 42u);
  EXPECT_EQ(hit->body, parent);
  EXPECT_EQ(hit->bodyUserId, 77u);

  // A dynamic body with two colliders: the hit names the child that was actually hit, and the
  // colliders ride along with the body when it moves.
  PhysicsWorld w;
  w.setGravity({0, -10, 0});
  BodyHandle b = w.createBody({BodyType::Dynamic, 1, true, 9}, at({20, 0, 0}));
  ColliderHandle near = w.createCollider(solid(ColliderShape::box(Vec3::one()), b, 1), at({20, 0, 0}));
  ColliderHandle far = w.createCollider(solid(ColliderShape::box(Vec3::one()), b, 2), at({20, 3, 0}));
  // At height 3 the ray can meet only the second box, since the first spans -0.5 to 0.5 in y.
  hit = w.raycast({20, 3, -5}, Vec3::forward(), 50, ~0u);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, far);
  EXPECT_EQ(hit->body, b);
  // Half a second of fall at 10 m/s² is about 1.25 m, enough for the check below that the body
  // dropped more than 1.
  for (int i = 0; i < 25; ++i) w.step(0.02f);
  float y = w.bodyPose(b)->position.y;
  EXPECT_LT(y, -1);
  // Both rays are aimed relative to the body's new height. The colliders' poses are never set
  // again, so a hit shows that the body carried them.
  hit = w.raycast({20, y + 3, -5}, Vec3::forward(), 50, ~0u);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, far);
  hit = w.raycast({20, y, -5}, Vec3::forward(), 50, ~0u);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, near);
}

TEST_F(PhysicsTest, AColliderTakenOffADynamicBodyStandsOnItsOwn) {
  world.setGravity({});
  BodyHandle b = world.createBody({BodyType::Dynamic, 1, true, 0}, at({0, 0, 5}));
  ColliderHandle c = box({0, 0, 5}, Vec3::one(), 0, false, b);
  // Confirms the starting point: the hit names the dynamic body the collider is about to leave.
  ASSERT_EQ(world.raycast({}, Vec3::forward(), 50, ~0u)->body, b);
  // An empty body handle detaches the collider. It keeps its world pose and can still be hit, now
  // with no body.
  world.setColliderBody(c, {});
  auto hit = world.raycast({}, Vec3::forward(), 50, ~0u);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, c);
  EXPECT_FALSE(hit->body);
  // And moves with a kinematic body it is given next, setting off a volume there.
  BodyHandle k = world.createBody({BodyType::Kinematic, 1, false, 0}, at({0, 0, 5}));
  world.setColliderBody(c, k);
  ColliderHandle volume = box({0, 0, 5}, {3, 3, 3}, 0, true);
  // The enter event needs a moving body on one side, so it shows that the collider now counts as
  // part of the kinematic one.
  auto all = stepAll(2);
  EXPECT_EQ(count(all, ContactKind::TriggerEnter, volume, c), 1);
  world.freeBody(b);
  EXPECT_TRUE(world.raycast({}, Vec3::forward(), 50, ~0u));
}

TEST_F(PhysicsTest, DisabledAndFreedCollidersAreNeverHit) {
  ColliderHandle wall = box({0, 0, 5});
  world.setColliderEnabled(wall, false);
  EXPECT_FALSE(world.raycast({}, Vec3::forward(), 50, ~0u));
  world.setColliderEnabled(wall, true);
  EXPECT_TRUE(world.raycast({}, Vec3::forward(), 50, ~0u));
  world.freeCollider(wall);
  EXPECT_FALSE(world.isLive(wall));
  EXPECT_FALSE(world.raycast({}, Vec3::forward(), 50, ~0u));
  // The slot is reused; the old handle stays dead and operations on it do nothing.
  ColliderHandle again = box({0, 0, 8});
  // Reusing the slot while the old handle stays dead means a handle must carry more than its slot
  // number.
  EXPECT_EQ(again.slot, wall.slot);
  EXPECT_FALSE(world.isLive(wall));
  world.setColliderEnabled(wall, false);
  // If the stale handle had reached the slot's new owner, this box would now be disabled and the
  // ray would miss.
  EXPECT_TRUE(world.raycast({}, Vec3::forward(), 50, ~0u));
}

// The query argument of a single ray overrides the world's setting in both directions: Ignore
// skips triggers while the setting is on, and Hit finds them while it is off.
TEST_F(PhysicsTest, TriggerVolumesStopRaysUnlessTheCallerOrTheSettingSaysOtherwise) {
  ColliderHandle volume = box({0, 0, 5}, Vec3::one(), 0, true);
  ColliderHandle wall = box({0, 0, 10});
  EXPECT_TRUE(world.settings().raysHitTriggers);
  EXPECT_EQ(world.raycast({}, Vec3::forward(), 50, ~0u)->collider, volume);
  EXPECT_EQ(world.raycast({}, Vec3::forward(), 50, ~0u, TriggerQuery::Ignore)->collider, wall);
  world.setRaysHitTriggers(false);
  EXPECT_EQ(world.raycast({}, Vec3::forward(), 50, ~0u)->collider, wall);
  EXPECT_EQ(world.raycast({}, Vec3::forward(), 50, ~0u, TriggerQuery::Hit)->collider, volume);
}

// ---------------------------------------------------------------------------------------------
// Contacts

TEST_F(PhysicsTest, TriggerEntersAndLeavesOnceEachWhileOverlappingForManyFrames) {
  ColliderHandle volume = box({0, 0, 0}, {2, 2, 2}, 0, true);
  Mover m = mover({0, 0, -5});
  std::vector<ContactEvent> all = stepAll(3);
  EXPECT_TRUE(all.empty());
  place(m, {0, 0, 0});  // a teleport into the volume
  ASSERT_TRUE(world.step(0.02f));
  ASSERT_EQ(world.events().size(), 1u) << "enters at the very next step";
  // The reference points into the world's event list, which the next step replaces, so it is used
  // before stepping again.
  const ContactEvent& e = world.events()[0];
  EXPECT_EQ(e.kind, ContactKind::TriggerEnter);
  EXPECT_TRUE((e.a == volume && e.b == m.collider) || (e.a == m.collider && e.b == volume));
  // Wander about inside for many frames: nothing more.
  for (int i = 0; i < 120; ++i) {
    // Moves on a circle of radius 0.5. With the sphere's 0.25 that reaches 0.75, inside the
    // volume's half size of 1, so contact is never lost.
    place(m, {0.5f * std::sin(i * 0.1f), 0, 0.5f * std::cos(i * 0.1f)});
    ASSERT_TRUE(world.step(0.02f));
    ASSERT_TRUE(world.events().empty()) << "frame " << i;
  }
  place(m, {0, 0, 5});
  all = stepAll(10);
  // Ten steps after leaving give one exit in total, so it is neither repeated nor joined by other
  // events.
  EXPECT_EQ(all.size(), 1u);
  EXPECT_EQ(count(all, ContactKind::TriggerExit, volume, m.collider), 1);
}

TEST_F(PhysicsTest, TwoObjectsInOneVolumeAreTrackedApart) {
  ColliderHandle volume = box({0, 0, 0}, {4, 4, 4}, 0, true);
  // The volume reaches 2 to each side, so both movers start inside it, and 2 units between them
  // keep spheres of radius 0.25 apart.
  Mover a = mover({-1, 0, 0}), b = mover({1, 0, 0});
  auto all = stepAll(5);
  EXPECT_EQ(count(all, ContactKind::TriggerEnter, volume, a.collider), 1);
  EXPECT_EQ(count(all, ContactKind::TriggerEnter, volume, b.collider), 1);
  EXPECT_EQ(all.size(), 2u) << "the two movers do not touch each other";
  place(a, {0, 0, 10});
  all = stepAll(5);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(count(all, ContactKind::TriggerExit, volume, a.collider), 1);
  place(b, {0, 0, -10});
  all = stepAll(5);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(count(all, ContactKind::TriggerExit, volume, b.collider), 1);
}

TEST_F(PhysicsTest, LeavingTheWorldWhileInsideEndsContactsSilently) {
  // Each way out of the world, tried once from the mover's side and once from the volume's.
  enum Way { FreeMover, DisableMover, FreeVolume, DisableVolume, FreeBody };
  for (Way way : {FreeMover, DisableMover, FreeVolume, DisableVolume, FreeBody}) {
    // A separate world for each way, so pairs and events from one round can't affect the next.
    PhysicsWorld w;
    ColliderHandle volume = w.createCollider(trigger(ColliderShape::box({2, 2, 2})), at({}));
    BodyHandle body = w.createBody({BodyType::Kinematic, 1, false, 0}, at({}));
    ColliderHandle thing = w.createCollider(solid(ColliderShape::sphere(0.25f), body), at({}));
    w.step(0.02f);
    // The pair must be known to the world first, otherwise the silence below would prove nothing.
    ASSERT_EQ(w.events().size(), 1u) << way;
    switch (way) {
      case FreeMover:
        w.freeCollider(thing);
        break;
      case DisableMover:
        w.setColliderEnabled(thing, false);
        break;
      case FreeVolume:
        w.freeCollider(volume);
        break;
      case DisableVolume:
        w.setColliderEnabled(volume, false);
        break;
      case FreeBody:
        w.freeBody(body);
        break;  // both sides are static now
    }
    // The pair is forgotten by the call itself, before another step runs. If it stayed, a later
    // step could report an exit for a collider that is gone.
    EXPECT_EQ(w.trackedPairCount(), 0u) << way;
    for (int i = 0; i < 5; ++i) {
      w.step(0.02f);
      EXPECT_TRUE(w.events().empty()) << way;
    }
    if (way == DisableMover || way == DisableVolume) {
      // Enabled again while still overlapping: it is a new entry.
      w.setColliderEnabled(way == DisableMover ? thing : volume, true);
      // Because the pair was dropped, the overlap that was there all along counts as new and one
      // step is enough to report it.
      w.step(0.02f);
      ASSERT_EQ(w.events().size(), 1u) << way;
      EXPECT_EQ(w.events()[0].kind, ContactKind::TriggerEnter);
    }
  }
}

TEST_F(PhysicsTest, ContactsNeedAMovingBodyOnOneSide) {
  ColliderHandle volume = box({0, 0, 0}, {2, 2, 2}, 0, true);
  ColliderHandle prop = box({0, 0, 0}, {0.5f, 0.5f, 0.5f});
  // A body alone is not enough: one of type Static doesn't make its collider report contacts.
  BodyHandle still = world.createBody({BodyType::Static, 1, false, 0}, at({}));
  box({0.2f, 0, 0}, {0.5f, 0.5f, 0.5f}, 0, false, still);
  EXPECT_TRUE(stepAll(3).empty()) << "static against static never reports";
  world.setBodyDesc(still, {BodyType::Kinematic, 1, false, 0});
  auto all = stepAll(3);
  // The kinematic body's box forms one pair with the volume and one with the prop. The volume and
  // the prop overlap too, but both are static, so that pair stays silent.
  EXPECT_EQ(all.size(), 2u) << "now kinematic: the volume and the prop both report";
  (void)volume;
  (void)prop;
}

TEST_F(PhysicsTest, CollisionStartAndEndNameBothSidesWithPointsAndNormal) {
  world.setGravity({0, -10, 0});
  ColliderHandle floor = box({0, -0.5f, 0}, {10, 1, 10}, 0, false, {}, 1);
  BodyHandle ball = world.createBody({BodyType::Dynamic, 1, true, 500}, at({0, 2, 0}));
  ColliderHandle sphere = world.createCollider(solid(ColliderShape::sphere(0.5f), ball, 2), at({0, 2, 0}));
  // Three seconds: the ball falls 1.5 m in a little over half a second and has the rest of the
  // time to bounce and settle.
  auto all = stepAll(150);
  ASSERT_EQ(count(all, ContactKind::CollisionStart, floor, sphere), 1) << "one start while it bounces and rests";
  EXPECT_EQ(count(all, ContactKind::CollisionEnd, floor, sphere), 0);
  // Points into `all`, so it is used only before `all` is assigned again further down.
  const ContactEvent* start = nullptr;
  for (const auto& e : all)
    if (e.kind == ContactKind::CollisionStart) start = &e;
  ASSERT_TRUE(start);
  // Side A may be either collider, so each check below picks its side by this flag. With the
  // sphere as A the normal points up, otherwise down.
  bool sphereIsA = start->a == sphere;
  EXPECT_EQ(sphereIsA ? start->bodyA : start->bodyB, ball);
  EXPECT_EQ(sphereIsA ? start->bodyUserIdA : start->bodyUserIdB, 500u);
  EXPECT_FALSE(sphereIsA ? start->bodyB : start->bodyA);
  EXPECT_EQ(sphereIsA ? start->userIdB : start->userIdA, 1u);
  ASSERT_GE(start->pointCount, 1);
  EXPECT_NEAR(start->points[0].point.y, 0, 0.05);
  EXPECT_NEAR(start->normal.y, sphereIsA ? 1 : -1, 1e-3) << "normal points from B toward A";
  EXPECT_NEAR(world.bodyPose(ball)->position.y, 0.5f, 0.05f) << "the ball rests on the floor";

  // Setting only the body's pose is enough here, since the colliders of a dynamic body move with
  // it. The end is reported in the next step.
  world.setBodyPose(ball, at({0, 5, 0}));
  all = stepAll(1);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(count(all, ContactKind::CollisionEnd, floor, sphere), 1);
  // An end event still names the pair but has no contact points.
  EXPECT_EQ(all[0].pointCount, 0);
}

TEST_F(PhysicsTest, ContactsBetweenTwoDynamicBodiesNameTheCollidersThatTouch) {
  // Each body carries two boxes 3 apart; the upper body lands with only its "left" box on the
  // lower body's "left" box (the other two sit on opposite sides and never meet).
  world.setGravity({0, -10, 0});
  box({0, -0.5f, 0}, {40, 1, 40});
  BodyHandle low = world.createBody({BodyType::Dynamic, 1, true, 1}, at({0, 0.5f, 0}));
  ColliderHandle lowLeft = box({0, 0.5f, 0}, Vec3::one(), 0, false, low);
  ColliderHandle lowRight = box({3, 0.5f, 0}, Vec3::one(), 0, false, low);
  BodyHandle high = world.createBody({BodyType::Dynamic, 1, true, 2}, at({0, 2.5f, 0}));
  // Made in the other order, so that the touching boxes have different places in their bodies.
  ColliderHandle highRight = box({-3, 2.5f, 0}, Vec3::one(), 0, false, high);
  ColliderHandle highLeft = box({0, 2.5f, 0}, Vec3::one(), 0, false, high);
  // Two seconds. The upper boxes start with their undersides at 2 and the lower boxes end at 1, so
  // the fall is 1 m.
  auto all = stepAll(100);
  EXPECT_EQ(count(all, ContactKind::CollisionStart, lowLeft, highLeft), 1);
  // Naming the wrong child of either body would show up in one of these three pairs, whose boxes
  // are 3 or more apart in x.
  EXPECT_EQ(count(all, ContactKind::CollisionStart, lowRight, highLeft), 0);
  EXPECT_EQ(count(all, ContactKind::CollisionStart, lowLeft, highRight), 0);
  EXPECT_EQ(count(all, ContactKind::CollisionStart, lowRight, highRight), 0);
  // The lower box's top is at 1, so the upper body rests with its centre half a unit above it, at
  // 1.5.
  EXPECT_NEAR(world.bodyPose(high)->position.y, 1.5f, 0.05f);
}

// ---------------------------------------------------------------------------------------------
// Bad input

TEST_F(PhysicsTest, BadShapesPosesAndBodiesAreRefusedWithAReason) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // `word` has to appear in the message, so a refusal for some other reason doesn't pass. The
  // position 1e30 is a finite float and is still refused, so coordinates have a range limit beyond
  // being finite. A quaternion of four zeros describes no rotation.
  struct Case {
    ColliderShape shape;
    Pose pose;
    const char* word;  // the message names what is wrong
  } cases[] = {
      {ColliderShape::box({0, 1, 1}), at({}), "size"},
      {ColliderShape::box({1, -2, 1}), at({}), "size"},
      {ColliderShape::box({1, 1, nan}), at({}), "size"},
      {ColliderShape::box(Vec3::one(), {inf, 0, 0}), at({}), "center"},
      {ColliderShape::sphere(0), at({}), "radius"},
      {ColliderShape::sphere(inf), at({}), "radius"},
      {ColliderShape::capsule(0.5f, 0), at({}), "height"},
      {ColliderShape::capsule(-1, 2), at({}), "radius"},
      {ColliderShape::capsule(0.5f, 2, 3), at({}), "direction"},
      {ColliderShape::box(Vec3::one()), at({nan, 0, 0}), "position"},
      {ColliderShape::box(Vec3::one()), at({0, 1e30f, 0}), "position"},
      {ColliderShape::box(Vec3::one()), {{}, {0, 0, 0, 0}, Vec3::one()}, "rotation"},
      {ColliderShape::box(Vec3::one()), at({}, {1, inf, 1}), "scale"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(world.createCollider(solid(c.shape), c.pose, &error)) << c.word;
    EXPECT_NE(error.find(c.word), std::string::npos) << error;
  }
  // A refused create must leave nothing behind, not even a disabled collider.
  EXPECT_EQ(world.colliderCount(), 0u);
  // `validateShape` returns the reason as text, and an empty string means the shape is good.
  EXPECT_NE(validateShape(ColliderShape::box({0, 1, 1})), "");
  EXPECT_EQ(validateShape(ColliderShape::capsule(0.5f, 2, 0)), "");

  std::string error;
  EXPECT_FALSE(world.createBody({BodyType::Dynamic, 0, true, 0}, at({}), &error));
  EXPECT_NE(error.find("mass"), std::string::npos);
  ColliderDesc layer32 = solid(ColliderShape::box(Vec3::one()));
  // Layers run from 0 to 31 because a ray's mask has 32 bits, so a collider on layer 32 could not
  // be selected.
  layer32.layer = 32;
  EXPECT_FALSE(world.createCollider(layer32, at({}), &error));
  EXPECT_NE(error.find("layer"), std::string::npos);

  // A live collider keeps its place when handed a bad pose or shape; a zero scale is legal.
  ColliderHandle wall = box({0, 0, 5});
  EXPECT_FALSE(world.setColliderPose(wall, at({0, nan, 0})));
  EXPECT_FALSE(world.setColliderShape(wall, ColliderShape::sphere(-1)));
  // The front face is still at 5 - 0.5 = 4.5, so neither refused call changed the box in part.
  EXPECT_NEAR(world.raycast({}, Vec3::forward(), 50, ~0u)->distance, 4.5f, 1e-3);
  EXPECT_TRUE(world.setColliderPose(wall, at({0, 0, 5}, {0, 0, 0})));
  // Steps once with the collider scaled to nothing, so the zero scale also goes through the
  // simulation and not only through the setter.
  world.step(0.02f);
  // `step` returns false for a zero, negative or NaN time. Joined by `||`, the check fails if any
  // of the three is accepted.
  EXPECT_FALSE(world.step(0) || world.step(-1) || world.step(nan));
}

}  // namespace
}  // namespace vk
