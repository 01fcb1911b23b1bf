/*
 * Describes a component with two integer fields to the engine and lays its editor attributes over
 * those of its base behaviour.
 */
#include "zk/Test.h"

const ZK::AttributeTable& Test::attributes() {
  // Built once, on the first call, then shared by later callers.
  static const ZK::AttributeTable t =
      ZK::AttributeTable::derivedFrom(ZK_Behaviour::attributes())
          .onClass(ZK::ZK_ClassHeaderAttribute("Controller", true, "HealthControllerIcon"))
          .onField("TestObj", ZK::ZK_EditorToolbarAttribute("Visility"))
          .onField("TestObj2", ZK::ZK_EditorToolbarAttribute("Visilit"));
  return t;
}

void Test::describe(vk::ClassBuilder<Test>& c) {
  describeBehaviour(c);
  c.field("TestObj", &Test::TestObj).field("TestObj2", &Test::TestObj2);
  ZK::attach(c, attributes());
}

VK_REGISTER_COMPONENT(Test)
