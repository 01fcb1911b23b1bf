// A cover spot of the tactical kit: a key position behind cover. A soldier standing within
// `radius` of one waits `wait` seconds at the start of each firing cycle (peeking out), before
// anything the game adds to the cycle.
#pragma once

#include "platform/engine/engine.h"

namespace vk {

class Soldier;

class CoverSpot : public Component {
 public:
  float wait = 1;       // seconds of game clock
  float radius = 0.5f;  // world units, on the ground plane

  static void describe(ClassBuilder<CoverSpot>& c);
};

// The cover spot the soldier's key position names, when the soldier stands on it; else null.
CoverSpot* occupiedCoverSpot(const Soldier& s);

}  // namespace vk
