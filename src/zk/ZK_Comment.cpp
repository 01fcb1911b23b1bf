/*
 * Registers a component whose table adds one folded header, stored as COMMENT, to the uses
 * inherited from ZK_Behaviour's table.
 */
#include "zk/ZK_Comment.h"

namespace ZK {

const AttributeTable& ZK_Comment::attributes() {
  static const AttributeTable t = AttributeTable::derivedFrom(ZK_Behaviour::attributes())
                                      .onClass(ZK_ClassHeaderAttribute("Comment", false, "icon_v2"));
  return t;
}

void ZK_Comment::describe(vk::ClassBuilder<ZK_Comment>& c) {
  describeBehaviour(c);
  attach(c, attributes());
}

}  // namespace ZK

VK_REGISTER_COMPONENT_AS(ZK::ZK_Comment, "ZK_Comment")
