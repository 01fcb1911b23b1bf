// Ray casts and contact bookkeeping of the physics world, each beside the bare library doing
// the same work on the same objects.
//
//   build/bench_physics --benchmark_min_time=1
//
// Ray casts: 1,000 static boxes, spheres and capsules (a tenth of them trigger volumes) in a
// 100 x 10 x 100 block; rays of length 100 from random points in random directions.
// Steps: the same props plus 200 kinematic bodies that sweep through them in circles.
#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <random>
#include <vector>

#include "platform/physics/physics_world.h"
#include "platform/physics/physics_world_bullet.h"

namespace {

using namespace vk;

struct Ray {
  Vec3 from, dir;
};

constexpr float kRayLength = 100;

struct Scene {
  PhysicsWorld world;
  std::vector<Ray> rays;
  struct Mover {
    BodyHandle body;
    ColliderHandle collider;
    Vec3 centre;
    float radius, phase, speed;
  };
  std::vector<Mover> movers;
  float time = 0;

  explicit Scene(int moving) {
    std::mt19937 rng(7);
    auto u = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    for (int i = 0; i < 1000; ++i) {
      ColliderDesc d;
      switch (i % 3) {
        case 0: d.shape = ColliderShape::box({u(0.5f, 3), u(0.5f, 3), u(0.5f, 3)}); break;
        case 1: d.shape = ColliderShape::sphere(u(0.3f, 1.5f)); break;
        default: d.shape = ColliderShape::capsule(u(0.2f, 0.8f), u(1, 4), i % 2 ? 1 : 2); break;
      }
      d.isTrigger = i % 10 == 0;
      d.layer = i % 32;
      d.userId = uint64_t(i) + 1;
      Pose p{{u(-50, 50), u(0, 10), u(-50, 50)}, fromEuler({u(0, 360), u(0, 360), 0}), Vec3::one()};
      world.createCollider(d, p);
    }
    for (int i = 0; i < 4096; ++i)
      rays.push_back({{u(-50, 50), u(0, 10), u(-50, 50)}, normalize(Vec3{u(-1, 1), u(-0.3f, 0.3f), u(-1, 1)})});
    for (int i = 0; i < moving; ++i) {
      Mover m{{}, {}, {u(-45, 45), u(1, 9), u(-45, 45)}, u(2, 5), u(0, 6.28f), u(0.5f, 2)};
      Pose p{m.centre, {}, Vec3::one()};
      m.body = world.createBody({BodyType::Kinematic, 1, false, 0}, p);
      ColliderDesc d;
      d.shape = ColliderShape::sphere(0.5f);
      d.body = m.body;
      m.collider = world.createCollider(d, p);
      movers.push_back(m);
    }
    world.step(1.0f / 50);
  }

  // The engine's share of a fixed step: every moving object's pose written in.
  void moveAll() {
    time += 1.0f / 50;
    for (const Mover& m : movers) {
      float a = m.phase + time * m.speed;
      Pose p{m.centre + Vec3{std::cos(a), 0, std::sin(a)} * m.radius, {}, Vec3::one()};
      world.setBodyPose(m.body, p);
      world.setColliderPose(m.collider, p);
    }
  }
};

void BM_RaycastService(benchmark::State& state) {
  Scene scene(0);
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const Ray& r = scene.rays[i++ & 4095];
    auto hit = scene.world.raycast(r.from, r.dir, kRayLength, ~0u);
    hits += hit.has_value();
    benchmark::DoNotOptimize(hit);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["hit_share"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_RaycastService);

void BM_RaycastBareBullet(benchmark::State& state) {
  Scene scene(0);
  btCollisionWorld* world = PhysicsWorldAccess::world(scene.world);
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const Ray& r = scene.rays[i++ & 4095];
    btVector3 from(r.from.x, r.from.y, r.from.z);
    Vec3 t = r.from + r.dir * kRayLength;
    btVector3 to(t.x, t.y, t.z);
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    cb.m_collisionFilterGroup = -1;  // pass the world's own static/moving filter
    world->rayTest(from, to, cb);
    hits += cb.hasHit();
    benchmark::DoNotOptimize(cb.m_hitPointWorld);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  state.counters["hit_share"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_RaycastBareBullet);

// A whole fixed step: poses in, simulation, contact events out.
void BM_StepService(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  size_t events = 0;
  for (auto _ : state) {
    scene.moveAll();
    scene.world.step(1.0f / 50);
    events += scene.world.events().size();
  }
  state.counters["events_per_step"] = double(events) / double(state.iterations());
  state.counters["pairs"] = double(scene.world.trackedPairCount());
}
BENCHMARK(BM_StepService)->Arg(200)->Unit(benchmark::kMicrosecond);

// The same step with the library alone: the difference to the one above is what the contact
// bookkeeping (and the pose hand-over) costs.
void BM_StepBareBullet(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  btDiscreteDynamicsWorld* world = PhysicsWorldAccess::world(scene.world);
  for (auto _ : state) {
    scene.moveAll();
    world->stepSimulation(1.0f / 50, 0, 1.0f / 50);
  }
}
BENCHMARK(BM_StepBareBullet)->Arg(200)->Unit(benchmark::kMicrosecond);

// The contact bookkeeping alone, timed around the part of step() that follows the library's
// step: reading its contact manifolds, comparing with the last step, writing the events.
void BM_ContactBookkeeping(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  btDiscreteDynamicsWorld* world = PhysicsWorldAccess::world(scene.world);
  size_t events = 0;
  for (auto _ : state) {
    scene.moveAll();
    world->stepSimulation(1.0f / 50, 0, 1.0f / 50);
    auto t0 = std::chrono::steady_clock::now();
    PhysicsWorldAccess::afterLibraryStep(scene.world);
    auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    events += scene.world.events().size();
  }
  state.counters["events_per_step"] = double(events) / double(state.iterations());
  state.counters["manifolds"] = double(world->getDispatcher()->getNumManifolds());
}
BENCHMARK(BM_ContactBookkeeping)->Arg(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
