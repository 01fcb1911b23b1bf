// Ray casts and contact bookkeeping of the physics world, each beside the bare library doing
// the same work on the same objects.
//
//   build/bench_physics --benchmark_min_time=1
//
// Ray casts: 1,000 static boxes, spheres and capsules (a tenth of them trigger volumes) in a
// 100 x 10 x 100 block; rays of length 100 from random points in random directions.
// Steps: the same props plus 200 kinematic bodies that sweep through them in circles.
#include "platform/physics/physics.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <random>
#include <vector>

#include "platform/engine/engine_core.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/physics_world_bullet.h"
#include "platform/services/services.h"

namespace {

using namespace vk;

struct Ray {
  Vec3 from, dir;
};

constexpr float kRayLength = 100;

// 4,096 rays from random points among the props in random, mostly level directions. Rays that
// start inside a prop are drawn again: there the service goes on to what lies beyond while the
// bare library stops at once, which would compare different work.
std::vector<Ray> makeRays(PhysicsWorld& w, std::mt19937& rng) {
  auto u = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
  btCollisionWorld* world = PhysicsWorldAccess::world(w);
  std::vector<Ray> rays;
  while (rays.size() < 4096) {
    Ray r{{u(-50, 50), u(0, 10), u(-50, 50)}, normalize(Vec3{u(-1, 1), u(-0.3f, 0.3f), u(-1, 1)})};
    btVector3 from(r.from.x, r.from.y, r.from.z), to(from + btVector3(r.dir.x, r.dir.y, r.dir.z) * 0.01f);
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    cb.m_collisionFilterGroup = -1;
    world->rayTest(from, to, cb);
    if (cb.hasHit()) continue;
    rays.push_back(r);
  }
  return rays;
}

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

  explicit Scene(int moving, int props = 1000) {
    std::mt19937 rng(7);
    auto u = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    for (int i = 0; i < props; ++i) {
      ColliderDesc d;
      switch (i % 3) {
        case 0:
          d.shape = ColliderShape::box({u(0.5f, 3), u(0.5f, 3), u(0.5f, 3)});
          break;
        case 1:
          d.shape = ColliderShape::sphere(u(0.3f, 1.5f));
          break;
        default:
          d.shape = ColliderShape::capsule(u(0.2f, 0.8f), u(1, 4), i % 2 ? 1 : 2);
          break;
      }
      d.isTrigger = i % 10 == 0;
      d.layer = i % 32;
      d.userId = uint64_t(i) + 1;
      Pose p{{u(-50, 50), u(0, 10), u(-50, 50)}, fromEuler({u(0, 360), u(0, 360), 0}), Vec3::one()};
      world.createCollider(d, p);
    }
    rays = makeRays(world, rng);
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

// The same through the engine: 1,000 scene objects with collider components, and the ray cast
// that game code calls (hit collider, body and hit transform resolved); compared below with the
// bare library on the engine's own physics world.
struct EngineScene {
  Engine engine{EngineOptions{}};
  std::vector<Ray> rays;
  EngineScene() {
    installServices(engine);
    std::mt19937 rng(7);
    auto u = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    for (int i = 0; i < 1000; ++i) {
      ObjRef o(engine.createObject("prop"));
      o->setLayer(i % 32);
      o->transform().setPosition({u(-50, 50), u(0, 10), u(-50, 50)});
      o->transform().setRotation(fromEuler({u(0, 360), u(0, 360), 0}));
      Collider* c = nullptr;
      switch (i % 3) {
        case 0: {
          auto& b = o->addComponent<BoxCollider>();
          b.size = {u(0.5f, 3), u(0.5f, 3), u(0.5f, 3)};
          c = &b;
          break;
        }
        case 1: {
          auto& s = o->addComponent<SphereCollider>();
          s.radius = u(0.3f, 1.5f);
          c = &s;
          break;
        }
        default: {
          auto& k = o->addComponent<CapsuleCollider>();
          k.radius = u(0.2f, 0.8f);
          k.height = u(1, 4);
          k.direction = i % 2 ? 1 : 2;
          c = &k;
          break;
        }
      }
      c->isTrigger = i % 10 == 0;
    }
    for (int i = 0; i < 10; ++i) engine.runFrame();  // a few steps settle the broadphase
    rays = makeRays(*physicsWorldOf(engine), rng);
  }
};

// Ours and the bare library's in turns of 256 rays, so that the load of a shared machine falls
// on both alike: the ratio counter is our time over the bare time.
template <class Ours>
void pairedRays(benchmark::State& state, PhysicsWorld& w, const std::vector<Ray>& rays, Ours ours) {
  btCollisionWorld* world = PhysicsWorldAccess::world(w);
  using Clock = std::chrono::steady_clock;
  Clock::duration oursTime{}, bareTime{};
  auto bare = [&](size_t i) {
    for (size_t k = 0; k < 256; ++k) {
      const Ray& r = rays[(i + k) & 4095];
      btVector3 from(r.from.x, r.from.y, r.from.z);
      Vec3 t = r.from + r.dir * kRayLength;
      btVector3 to(t.x, t.y, t.z);
      btCollisionWorld::ClosestRayResultCallback cb(from, to);
      cb.m_collisionFilterGroup = -1;
      world->rayTest(from, to, cb);
      benchmark::DoNotOptimize(cb.m_hitPointWorld);
    }
  };
  auto mine = [&](size_t i) {
    for (size_t k = 0; k < 256; ++k) ours(rays[(i + k) & 4095]);
  };
  size_t i = 0;
  bool oursFirst = true;  // the second run of a batch finds the caches warm: take turns
  for (auto _ : state) {
    auto t0 = Clock::now();
    oursFirst ? mine(i) : bare(i);
    auto t1 = Clock::now();
    oursFirst ? bare(i) : mine(i);
    auto t2 = Clock::now();
    oursTime += oursFirst ? t1 - t0 : t2 - t1;
    bareTime += oursFirst ? t2 - t1 : t1 - t0;
    oursFirst = !oursFirst;
    i += 256;
  }
  double n = double(state.iterations()) * 256;
  state.counters["ours_rays_per_s"] = n / std::chrono::duration<double>(oursTime).count();
  state.counters["bare_rays_per_s"] = n / std::chrono::duration<double>(bareTime).count();
  state.counters["ratio"] = std::chrono::duration<double>(oursTime) / std::chrono::duration<double>(bareTime);
}

void BM_RaycastServicePaired(benchmark::State& state) {
  Scene scene(0, int(state.range(0)));
  pairedRays(state, scene.world, scene.rays,
             [&](const Ray& r) { benchmark::DoNotOptimize(scene.world.raycast(r.from, r.dir, kRayLength, ~0u)); });
}
BENCHMARK(BM_RaycastServicePaired)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_RaycastEnginePaired(benchmark::State& state) {
  EngineScene scene;
  pairedRays(state, *physicsWorldOf(scene.engine), scene.rays,
             [](const Ray& r) { benchmark::DoNotOptimize(vk::raycast(r.from, r.dir, kRayLength, ~0u)); });
}
BENCHMARK(BM_RaycastEnginePaired)->Unit(benchmark::kMicrosecond);

// What the engine's physics phase costs a frame in that scene when nothing moves: every collider's
// pose, shape, flags, layer and body carried in (one step is due every few frames at 60 Hz).
void BM_EngineCarryIn(benchmark::State& state) {
  EngineScene scene;
  for (auto _ : state) scene.engine.runFrame();
  state.counters["colliders"] = double(physicsWorldOf(scene.engine)->colliderCount());
}
BENCHMARK(BM_EngineCarryIn)->Unit(benchmark::kMicrosecond);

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
