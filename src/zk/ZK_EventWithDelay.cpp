#include "zk/ZK_EventWithDelay.h"

namespace ZK::Utils {

void ZK_EventWithDelay::DoEvents() {
  // Count first: a zero delay fires at once, and a listener could change the array.
  const size_t n = events.size();
  for (size_t i = 0; i < n; ++i) startRoutine(DoEventWithDelay(i));
}

void ZK_EventWithDelay::DoEvent(int index) {
  if (index < 0 || size_t(index) >= events.size()) return;
  startRoutine(DoEventWithDelay(size_t(index)));
}

vk::Routine ZK_EventWithDelay::DoEventWithDelay(size_t index) {
  if (index >= events.size()) co_return;
  co_await vk::waitSeconds(events[index].delay);
  if (index >= events.size()) co_return;
  events[index].onDoEvent.invoke();  // invoke works on a copy of the listeners
}

const AttributeTable& ZK_EventWithDelay::attributes() {
  static const AttributeTable t = AttributeTable::derivedFrom(ZK_Behaviour::attributes())
                                      .onClass(ZK_ClassHeaderAttribute("Events With Delay", true, "icon_v2"))
                                      .onField("events", vk::SerializeFieldAttribute{});
  return t;
}

void ZK_EventWithDelay::describe(vk::ClassBuilder<ZK_EventWithDelay>& c) {
  describeBehaviour(c);
  c.field("events", &ZK_EventWithDelay::events)
      .method("DoEvents", &ZK_EventWithDelay::DoEvents)
      .method("DoEvent", &ZK_EventWithDelay::DoEvent);
  attach(c, attributes());
}

}  // namespace ZK::Utils

VK_REGISTER_COMPONENT_AS(ZK::Utils::ZK_EventWithDelay, "ZK_EventWithDelay")
