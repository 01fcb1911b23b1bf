// What both contact relays draw about themselves: a translucent unit cube on the object's
// transform, red while an accepted object is inside during play, green otherwise. The cube
// follows the transform only; the box collider's own size and centre play no part.
#pragma once

#include "platform/engine/engine.h"
#include "platform/media/debug_draw.h"

namespace ZK {

inline void drawRelayGizmo(vk::DebugDraw& d, const vk::Transform& t, bool inCollision) {
  // Components only exist while the game runs, so "during play" always holds here.
  const bool playing = true;
  d.setMatrix(t);
  d.color = inCollision && playing ? vk::Vec3{1, 0, 0} : vk::Vec3{0, 1, 0};
  d.alpha = 0.2f;
  d.solidBox({0, 0, 0}, {1, 1, 1});
}

}  // namespace ZK
