// What the tactical kit's gun asks of a soldier's cover cycling, without knowing the game: is the
// soldier ducked right now, and for how long is the current ducked phase. The game's cover
// component derives from this and sits on the soldier's body object, where the gun finds it by
// type when it is created. The kit never writes it.
#pragma once

#include "platform/engine/engine.h"

namespace vk {

class CoverState : public Component {
 public:
  virtual bool inCover() const = 0;
  virtual float coverSeconds() const = 0;  // length of the current (or last) ducked phase
};

}  // namespace vk
