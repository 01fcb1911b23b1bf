// The common base of the package's scene components (and of the game's own components that use
// its inspector). It adds three fields that hold the inspector's presentation state for the
// component; they are stored with the scene, hidden from the inspector's field list, and no
// run-time code reads or writes them.
//
// A derived class registers them with describeBehaviour(c) in its describe(), and builds its
// attribute table from ZK_Behaviour::attributes() so that it inherits their hidden flags.
#pragma once

#include "platform/engine/engine.h"
#include "zk/ZK_AttributeTable.h"

namespace ZK {

class ZK_Behaviour : public vk::Component {
 public:
  bool openCloseEvents = false;  // the events section is unfolded
  bool openCloseWindow = false;  // the component's panel is unfolded
  int selectedToolbar = 0;       // index of the toolbar tab shown

  template <class T>
  static void describeBehaviour(vk::ClassBuilder<T>& c) {
    c.field("openCloseEvents", &ZK_Behaviour::openCloseEvents)
        .field("openCloseWindow", &ZK_Behaviour::openCloseWindow)
        .field("selectedToolbar", &ZK_Behaviour::selectedToolbar);
  }
  static const AttributeTable& attributes();
  static void describe(vk::ClassBuilder<ZK_Behaviour>& c);
};

}  // namespace ZK
