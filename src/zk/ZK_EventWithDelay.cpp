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

namespace {
// The entries of a scene file's entry that fire after no delay (the delay's default is 0); INDEX,
// when given, picks one.
void firedAtOnce(const vk::Value& component, const vk::Value* index, std::vector<vk::FiredList>& out) {
  const vk::Value* events = component.member("events");
  if (!events || events->kind != vk::Value::Kind::Array) return;
  for (size_t i = 0; i < events->items.size(); ++i) {
    if (index && !(index->kind == vk::Value::Kind::Number && index->number == double(i))) continue;
    const vk::Value& e = events->items[i];
    const vk::Value* delay = e.member("delay");
    if (delay && delay->kind == vk::Value::Kind::Number && delay->number > 0) continue;
    out.push_back({"events[" + std::to_string(i) + "].onDoEvent", e.member("onDoEvent")});
  }
}
}  // namespace

void ZK_EventWithDelay::describe(vk::ClassBuilder<ZK_EventWithDelay>& c) {
  describeBehaviour(c);
  c.field("events", &ZK_EventWithDelay::events)
      .method("DoEvents", &ZK_EventWithDelay::DoEvents)
      .method("DoEvent", &ZK_EventWithDelay::DoEvent)
      .fires("DoEvents", firedAtOnce)
      .fires("DoEvent", firedAtOnce);
  attach(c, attributes());
}

}  // namespace ZK::Utils

VK_REGISTER_COMPONENT_AS(ZK::Utils::ZK_EventWithDelay, "ZK_EventWithDelay")
