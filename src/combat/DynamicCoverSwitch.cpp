/*
 * Each step applies its state and then schedules its opposite, so a cycle keeps itself going once
 * onStart has seeded it. The two cycles share no state: moving the key position leaves InCover and
 * the animation alone.
 */
#include "combat/DynamicCoverSwitch.h"

void DynamicCoverSwitch::onStart() {
  // The string must match the name under which describe registers the method, so a rename has to
  // change both.
  if (AnimationSwitch) invoke("CoverOn", vk::randomRange(0.5f, 2.0f));
  if (LocationSwitch) invoke("CoverLocationSwitch", vk::randomRange(0.5f, 2.0f));
}

void DynamicCoverSwitch::CoverOn() {
  InCover = true;
  anim->setBool("Cover", true);
  // The draw is stored before it is used as the delay, so the length that coverSeconds reports is
  // the one the timer runs.
  CoverTime = vk::randomRange(4.0f, 8.0f);
  invoke("CoverOff", CoverTime);
}

void DynamicCoverSwitch::CoverOff() {
  InCover = false;
  anim->setBool("Cover", false);
  invoke("CoverOn", vk::randomRange(6.0f, 10.0f));
}

void DynamicCoverSwitch::CoverLocationSwitch() {
  Target->setKeyPosition(CoverLocation);
  invoke("UnCoverLocationSwitch", vk::randomRange(4.0f, 8.0f));
}

void DynamicCoverSwitch::UnCoverLocationSwitch() {
  Target->setKeyPosition(UnCoverLocation);
  // With 4 to 8 s in cover and 6 to 10 s out, a full round takes 10 to 18 s.
  invoke("CoverLocationSwitch", vk::randomRange(6.0f, 10.0f));
}

void DynamicCoverSwitch::describe(vk::ClassBuilder<DynamicCoverSwitch>& c) {
  c.field("AnimationSwitch", &DynamicCoverSwitch::AnimationSwitch)
      .field("LocationSwitch", &DynamicCoverSwitch::LocationSwitch)
      .field("CoverLocation", &DynamicCoverSwitch::CoverLocation)
      .field("UnCoverLocation", &DynamicCoverSwitch::UnCoverLocation)
      .field("InCover", &DynamicCoverSwitch::InCover)
      .field("CoverTime", &DynamicCoverSwitch::CoverTime)
      .field("anim", &DynamicCoverSwitch::anim)
      .field("Target", &DynamicCoverSwitch::Target)
      .method("CoverOn", &DynamicCoverSwitch::CoverOn)
      .method("CoverOff", &DynamicCoverSwitch::CoverOff)
      .method("CoverLocationSwitch", &DynamicCoverSwitch::CoverLocationSwitch)
      .method("UnCoverLocationSwitch", &DynamicCoverSwitch::UnCoverLocationSwitch);
}

VK_REGISTER_COMPONENT(DynamicCoverSwitch)
