// A component with no fields and no behaviour: it only shows its "Comment" header in the inspector.
#pragma once

#include "zk/ZK_Behaviour.h"

namespace ZK {

class ZK_Comment : public ZK_Behaviour {
 public:
  static const AttributeTable& attributes();
  static void describe(vk::ClassBuilder<ZK_Comment>& c);
};

}  // namespace ZK
