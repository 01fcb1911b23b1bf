// Fires a list of scene-wired events, each its own delay of game-clock seconds after one call:
// DoEvents starts a waiting routine per entry, DoEvent one for a single entry. Nothing is merged
// or cancelled: two calls fire twice. The routines belong to the component and end with it.
//
// Invariants: a routine reads its entry's delay when it starts and the entry's event when the
// wait ends (so a rewired event fires as it is then); an entry gone by then fires nothing; an
// index outside the array, negative ones included, starts nothing.
#pragma once

#include <vector>

#include "platform/engine/engine.h"
#include "zk/ZK_Behaviour.h"

namespace ZK::Utils {

class ZK_EventWithDelay : public ZK_Behaviour {
 public:
  struct ZK_EventWithDelayObject {
    float delay = 0;             // seconds of the game clock between the call and the firing
    vk::SceneEvent<> onDoEvent;  // what fires

    static void describeRecord(std::vector<vk::FieldInfo>& f) {
      vk::recordField(f, "delay", &ZK_EventWithDelayObject::delay);
      vk::recordField(f, "onDoEvent", &ZK_EventWithDelayObject::onDoEvent);
    }
  };

  std::vector<ZK_EventWithDelayObject> events;  // in inspector order

  void DoEvents();
  void DoEvent(int index);

  static const AttributeTable& attributes();
  static void describe(vk::ClassBuilder<ZK_EventWithDelay>& c);

 private:
  vk::Routine DoEventWithDelay(size_t index);
};

}  // namespace ZK::Utils
