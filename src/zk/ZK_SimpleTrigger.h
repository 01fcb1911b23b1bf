// Turns the box collider on its object into a trigger volume and fires scene-wired events when a
// matching collider enters or leaves it. Matching: a tag from `tagsToDetect` and a layer of
// `layerToDetect`, when `useFilter` is on.
//
// States with the filter on: empty (`other` absent, `inCollision` false) and occupied (`other`
// set, `inCollision` true). An accepted entry occupies it; an accepted exit of a collider on
// `other`'s object empties it. A destroyed `other` reads as absent in both tests from then on,
// while `inCollision` keeps its value until the next accepted exit. With the filter off every
// entry and exit is accepted.
//
// The engine's trigger call-backs are OnTriggerEnter/OnTriggerExit here, bound with the class
// builder's onContact in describe(): the names onTriggerEnter/onTriggerExit belong to the events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/media/debug_draw.h"
#include "platform/physics/physics.h"
#include "zk/ZK_Behaviour.h"

namespace ZK {

class ZK_SimpleTrigger : public ZK_Behaviour {
 public:
  using ZK_TriggerEvent = vk::SceneEvent<vk::Collider>;  // its argument: the collider

  bool useFilter = true;                            // apply the tag and layer filter
  std::vector<std::string> tagsToDetect{"Player"};  // accepted tags, compared exactly
  uint32_t layerToDetect = 0;                       // accepted layers, bit n = layer n
  ZK_TriggerEvent onTriggerEnter;                   // an accepted entry, and Func
  ZK_TriggerEvent onTriggerExit;                    // an accepted exit
  bool inCollision = false;                         // an accepted collider is inside
  bool triggerStay = false;                         // an inspector flag with no behaviour
  vk::Ref<vk::Collider> other;                      // the accepted collider now inside

  void onStart();
  void OnTriggerEnter(vk::Collider& c);
  void OnTriggerExit(vk::Collider& c);
  void onDrawGizmos(vk::DebugDraw& d);

  // For buttons and scene events: fires the enter event with `other` 0.5 s later; each call
  // schedules its own.
  void TriggerEventWithoutCollider();

  static const AttributeTable& attributes();
  static void describe(vk::ClassBuilder<ZK_SimpleTrigger>& c);

 private:
  void Func();  // the timed call "Func"
  static bool IsInLayerMask(const vk::GameObject& obj, uint32_t mask);
  bool hasTag(const vk::GameObject& obj) const;
};

}  // namespace ZK
