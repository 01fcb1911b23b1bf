// Keeps the box collider on its object solid, counts the contacts of matching bodies against a
// hit-point budget, and fires scene-wired events when a contact starts or ends once the budget is
// used up. Matching: a tag from `tagsToDetect` and a layer of `layerToDetect`, when `useFilter`
// is on; the other party's object is its rigid body's when it has one, else its collider's.
//
// States: `other` and `inCollision` as in the trigger relay, plus `HitPoints`, which only goes
// down (one per accepted start and per accepted end, never reset). Once it is 0 or less every
// contact start and end fires its event, whatever the filter says; with the default 0 that is
// from the first contact on.
//
// The engine's collision call-backs are OnCollisionEnter/OnCollisionExit here, bound with the class
// builder's onContact in describe(): the names onCollisionEnter/onCollisionExit belong to the events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/media/debug_draw.h"
#include "platform/physics/physics.h"
#include "zk/ZK_Behaviour.h"

namespace ZK {

class ZK_SimpleCollision : public ZK_Behaviour {
 public:
  using ZK_CollisionEvent = vk::SceneEvent<vk::Collision>;  // its argument: the collision record

  bool useFilter = true;                            // apply the tag and layer filter
  std::vector<std::string> tagsToDetect{"Player"};  // accepted tags, compared exactly
  uint32_t layerToDetect = 0;                       // accepted layers, bit n = layer n
  ZK_CollisionEvent onCollisionEnter;               // a contact starts with HitPoints <= 0
  ZK_CollisionEvent onCollisionExit;                // a contact ends with HitPoints <= 0
  bool inCollision = false;                         // an accepted body is touching
  bool triggerStay = false;                         // an inspector flag with no behaviour
  std::optional<vk::Collision> other;               // the accepted contact now in progress
  int HitPoints = 0;                                // accepted starts and ends each take one off
  bool Debug = false;                               // log each contact start and end

  void onStart();
  void OnCollisionEnter(vk::Collision& k);
  void OnCollisionExit(vk::Collision& k);
  void onDrawGizmos(vk::DebugDraw& d);

  // Whether `other` is absent: never set, cleared, or its object destroyed.
  bool otherAbsent() const { return !other || !other->gameObject(); }

  static const AttributeTable& attributes();
  static void describe(vk::ClassBuilder<ZK_SimpleCollision>& c);

 private:
  static bool IsInLayerMask(const vk::GameObject& obj, uint32_t mask);
  bool hasTag(const vk::GameObject& obj) const;
  void spendHitPoint();
};

}  // namespace ZK
