/*
 * Relays collision contacts to scene-wired events, behind an optional filter and a countdown.
 * Enter and exit first decide whether the contact is accepted; an accepted one updates inCollision
 * and other and spends a hit point. HitPoints is compared with zero only after that, so the
 * contact that spends the last point can already fire. Both directions draw on the same count, and
 * the gizmo takes its colour from inCollision.
 */
#include "zk/ZK_SimpleCollision.h"

#include <algorithm>
#include <limits>

#include "zk/ZK_RelayGizmo.h"

namespace ZK {

void ZK_SimpleCollision::onStart() {
  inCollision = false;
  // A trigger box reports overlaps instead of collisions, so the flag is cleared; an object
  // without a box is left alone.
  if (auto* box = gameObject().findComponent<vk::BoxCollider>()) box->isTrigger = false;
}

// Layer 3 tests bit value 8, so mask 12 matches and mask 4 does not. The shift needs a layer in
// 0..31.
bool ZK_SimpleCollision::IsInLayerMask(const vk::GameObject& obj, uint32_t mask) {
  return (mask & (uint32_t{1} << obj.layer())) != 0;
}

// Tags must match exactly, and an empty list matches no object.
bool ZK_SimpleCollision::hasTag(const vk::GameObject& obj) const {
  return std::find(tagsToDetect.begin(), tagsToDetect.end(), obj.tag) != tagsToDetect.end();
}

// The budget only goes down; it stops at the lowest int instead of wrapping round to a full one.
void ZK_SimpleCollision::spendHitPoint() {
  if (HitPoints > std::numeric_limits<int>::min()) --HitPoints;
}

void ZK_SimpleCollision::OnCollisionEnter(vk::Collision& k) {
  vk::GameObject* o = k.gameObject().get();
  if (Debug) vk::debugLog((o ? o->name : std::string()) + " Collision Enter");
  // With the filter on, a second object is refused while one is held in other; with it off, each
  // enter is accepted and replaces other.
  bool accepted = !useFilter || (o && hasTag(*o) && IsInLayerMask(*o, layerToDetect) && otherAbsent());
  if (accepted) {
    inCollision = true;
    other = k;
    spendHitPoint();
  }
  if (HitPoints <= 0 && !onCollisionEnter.empty()) onCollisionEnter.invoke(k);
}

void ZK_SimpleCollision::OnCollisionExit(vk::Collision& k) {
  vk::GameObject* o = k.gameObject().get();
  if (Debug) vk::debugLog((o ? o->name : std::string()) + " Collision Exit");
  // Ids are compared so that, while a contact is held, only its own object can end it under the
  // filter. otherAbsent() is tested first because other is dereferenced next.
  bool accepted = !useFilter || (o && hasTag(*o) && IsInLayerMask(*o, layerToDetect) &&
                                 (otherAbsent() || other->gameObject().id() == o->id()));
  if (accepted) {
    inCollision = false;
    other.reset();
    spendHitPoint();
  }
  // Starting from HitPoints 2, an accepted enter leaves 1 and fires nothing; the accepted exit
  // leaves 0 and invokes this event.
  if (HitPoints <= 0 && !onCollisionExit.empty()) onCollisionExit.invoke(k);
}

void ZK_SimpleCollision::onDrawGizmos(vk::DebugDraw& d) { drawRelayGizmo(d, transform(), inCollision); }

const AttributeTable& ZK_SimpleCollision::attributes() {
  static const AttributeTable t = AttributeTable::derivedFrom(ZK_Behaviour::attributes())
                                      .onClass(ZK_ClassHeaderAttribute("SimpleCollision", true, "icon_v2"))
                                      .onField("inCollision", vk::HideInInspectorAttribute{});
  return t;
}

namespace {
// `other` is a run-time record: `expect field` shows its object, scene files cannot set it.
vk::FieldInfo otherField() {
  vk::FieldInfo f;
  f.name = "other";
  f.load = [](vk::Component*, const vk::Value&, vk::LoadContext& c) {
    c.error("other is the contact in progress and is set at run time only");
  };
  f.print = [](const vk::Component* c) {
    auto& self = *static_cast<const ZK_SimpleCollision*>(c);
    return self.otherAbsent() ? std::string("none") : vk::objectPathOf(self.other->gameObject().id());
  };
  f.objectAt = [](const vk::Component* c, std::optional<size_t>) {
    auto& self = *static_cast<const ZK_SimpleCollision*>(c);
    return self.otherAbsent() ? vk::ObjectId{} : self.other->gameObject().id();
  };
  return f;
}
}  // namespace

void ZK_SimpleCollision::describe(vk::ClassBuilder<ZK_SimpleCollision>& c) {
  describeBehaviour(c);
  c.field("useFilter", &ZK_SimpleCollision::useFilter)
      .field("tagsToDetect", &ZK_SimpleCollision::tagsToDetect)
      .field("layerToDetect", &ZK_SimpleCollision::layerToDetect)
      .field("onCollisionEnter", &ZK_SimpleCollision::onCollisionEnter)
      .field("onCollisionExit", &ZK_SimpleCollision::onCollisionExit)
      .field("inCollision", &ZK_SimpleCollision::inCollision)
      .field("triggerStay", &ZK_SimpleCollision::triggerStay)
      .customField(otherField())
      .field("HitPoints", &ZK_SimpleCollision::HitPoints)
      .field("Debug", &ZK_SimpleCollision::Debug)
      .requireComponent("BoxCollider");
  c.onContact<&ZK_SimpleCollision::OnCollisionEnter>(vk::ContactPhase::Enter)
      .onContact<&ZK_SimpleCollision::OnCollisionExit>(vk::ContactPhase::Exit);
  attach(c, attributes());
}

}  // namespace ZK

VK_REGISTER_COMPONENT_AS(ZK::ZK_SimpleCollision, "ZK_SimpleCollision")
