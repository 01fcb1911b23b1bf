/*
 * Registers the base component and its attribute table, from which derived classes start theirs.
 */
#include "zk/ZK_Behaviour.h"

namespace ZK {

const AttributeTable& ZK_Behaviour::attributes() {
  static const AttributeTable t = AttributeTable()
                                      .onField("openCloseEvents", vk::HideInInspectorAttribute{})
                                      .onField("openCloseWindow", vk::HideInInspectorAttribute{})
                                      .onField("selectedToolbar", vk::HideInInspectorAttribute{});
  return t;
}

void ZK_Behaviour::describe(vk::ClassBuilder<ZK_Behaviour>& c) {
  describeBehaviour(c);
  // Has to follow describeBehaviour: attach throws std::logic_error for a field name not yet
  // registered.
  attach(c, attributes());
}

}  // namespace ZK

VK_REGISTER_COMPONENT_AS(ZK::ZK_Behaviour, "ZK_Behaviour")
