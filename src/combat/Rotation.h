// Spins its object about its own up axis at `_rotationSpeed` degrees per second of game time
// (negative turns the other way; a stopped clock stops it), and sets the time scale to 1 when its
// scene starts, so a scene entered from a paused game runs.
#pragma once

#include "platform/engine/engine.h"

class Rotation : public vk::Component {
 public:
  int _rotationSpeed = 20;

  void onStart();
  void onUpdate();

  static void describe(vk::ClassBuilder<Rotation>& c);
};
