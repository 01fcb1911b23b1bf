/*
 * Filters the contacts that physics reports for one trigger volume and relays the accepted ones to
 * events wired in the scene. describe() binds the two contact handlers and exposes the fields and
 * the named calls, and onStart prepares the collider. Entries and exits then pass through the tag
 * and layer tests and keep `other` and `inCollision` in step. The delayed path through Func skips
 * the filter and works from whatever `other` holds when it runs.
 */
#include "zk/ZK_SimpleTrigger.h"

#include <algorithm>

#include "zk/ZK_RelayGizmo.h"

namespace ZK {

void ZK_SimpleTrigger::onStart() {
  inCollision = false;
  if (auto* box = gameObject().findComponent<vk::BoxCollider>()) box->isTrigger = true;
}

bool ZK_SimpleTrigger::IsInLayerMask(const vk::GameObject& obj, uint32_t mask) {
  // Layer 3 gives bit value 8, so a mask of 8 accepts it, while a mask of 0 accepts no layer. The
  // shift is defined only for layers 0 to 31.
  return (mask & (uint32_t{1} << obj.layer())) != 0;
}

bool ZK_SimpleTrigger::hasTag(const vk::GameObject& obj) const {
  return std::find(tagsToDetect.begin(), tagsToDetect.end(), obj.tag) != tagsToDetect.end();
}

void ZK_SimpleTrigger::OnTriggerEnter(vk::Collider& c) {
  const vk::GameObject& o = c.gameObject();
  // With the filter on, a second matching collider is turned away while the first is inside, so
  // `other` is not overwritten. With it off, the newest entry replaces `other`.
  if (useFilter && !(hasTag(o) && IsInLayerMask(o, layerToDetect) && !other)) return;
  inCollision = true;
  other = &c;
  onTriggerEnter.invoke(c);
}

void ZK_SimpleTrigger::OnTriggerExit(vk::Collider& c) {
  const vk::GameObject& o = c.gameObject();
  // `!other` has to come first, as it guards the dereference behind it.
  if (useFilter && !(hasTag(o) && IsInLayerMask(o, layerToDetect) && (!other || other->gameObject().id() == o.id())))
    return;
  inCollision = false;
  onTriggerExit.invoke(c);  // its listeners still see the old `other`
  other = nullptr;
}

void ZK_SimpleTrigger::TriggerEventWithoutCollider() { invoke("Func", 0.5f); }

void ZK_SimpleTrigger::Func() {
  // Read when the delay has run out, not when the call was scheduled, so a collider accepted as
  // leaving in the meantime is not passed on.
  if (vk::Collider* c = other.get()) {
    onTriggerEnter.invoke(*c);
    return;
  }
  // Nothing accepted inside: the event fires with `other` absent.
  onTriggerEnter.invokeWithoutArgument();
}

void ZK_SimpleTrigger::onDrawGizmos(vk::DebugDraw& d) { drawRelayGizmo(d, transform(), inCollision); }

const AttributeTable& ZK_SimpleTrigger::attributes() {
  static const AttributeTable t = AttributeTable::derivedFrom(ZK_Behaviour::attributes())
                                      .onClass(ZK_ClassHeaderAttribute("SimpleTrigger", true, "icon_v2"))
                                      .onField("inCollision", vk::HideInInspectorAttribute{});
  return t;
}

void ZK_SimpleTrigger::describe(vk::ClassBuilder<ZK_SimpleTrigger>& c) {
  describeBehaviour(c);
  c.field("useFilter", &ZK_SimpleTrigger::useFilter)
      .field("tagsToDetect", &ZK_SimpleTrigger::tagsToDetect)
      .field("layerToDetect", &ZK_SimpleTrigger::layerToDetect)
      .field("onTriggerEnter", &ZK_SimpleTrigger::onTriggerEnter)
      .field("onTriggerExit", &ZK_SimpleTrigger::onTriggerExit)
      .field("inCollision", &ZK_SimpleTrigger::inCollision)
      .field("triggerStay", &ZK_SimpleTrigger::triggerStay)
      .field("other", &ZK_SimpleTrigger::other)
      .method("TriggerEventWithoutCollider", &ZK_SimpleTrigger::TriggerEventWithoutCollider)
      .method("Func", &ZK_SimpleTrigger::Func)
      .fires("Func", "onTriggerEnter")  // TriggerEventWithoutCollider waits 0.5 s first
      .requireComponent("BoxCollider");
  c.onContact<&ZK_SimpleTrigger::OnTriggerEnter>(vk::ContactPhase::Enter)
      .onContact<&ZK_SimpleTrigger::OnTriggerExit>(vk::ContactPhase::Exit);
  attach(c, attributes());
}

}  // namespace ZK

VK_REGISTER_COMPONENT_AS(ZK::ZK_SimpleTrigger, "ZK_SimpleTrigger")
