// The engine side of physics: installing the service, and the physics library's own world behind
// a PhysicsWorld, for the benchmarks that measure this service against the bare library on the
// same objects. Game code never includes this.
#pragma once

#include "platform/physics/physics_world.h"

class btDiscreteDynamicsWorld;

namespace vk {

class Engine;
// Gives `engine` its physics world, stepped at its physics phase (called by installServices).
void installPhysics(Engine& engine);
// The physics world of a running engine (null when it has none).
PhysicsWorld* physicsWorldOf(Engine& engine);

struct PhysicsWorldAccess {
  // Puts pending changes into the library first, so the two see the same world.
  static btDiscreteDynamicsWorld* world(PhysicsWorld& w);
  // What step() does after the library's own step: poses carried, contacts compared, events.
  static void afterLibraryStep(PhysicsWorld& w);
};

}  // namespace vk
