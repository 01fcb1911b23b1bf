// Cover cycling for a tactical soldier, on its body object (where the soldier's gun finds it).
// Two cycles run side by side on random timers, each step scheduling the next by name:
//   animation: CoverOn (ducked, "Cover" on, CoverTime = U(4, 8), up again after CoverTime)
//              -> CoverOff (up, "Cover" off, ducked again after U(6, 10));
//   position:  CoverLocationSwitch (key position = CoverLocation, U(4, 8))
//              -> UnCoverLocationSwitch (key position = UnCoverLocation, U(6, 10)).
// The first step of each comes U(0.5, 2) after the scene starts, and only for the cycles switched
// on; every interval is a fresh draw. So each cycle has exactly one timed call pending.
//
// The gun reads InCover and CoverTime through the kit's cover state: while ducked, CoverTime is
// the current phase's length; after it, the last one's.
#pragma once

#include "platform/tactical_ai/animator.h"
#include "platform/tactical_ai/cover_state.h"
#include "platform/tactical_ai/soldier.h"

class DynamicCoverSwitch : public vk::CoverState {
 public:
  bool AnimationSwitch = false;
  bool LocationSwitch = false;
  vk::TransformRef CoverLocation;
  vk::TransformRef UnCoverLocation;
  bool InCover = false;
  float CoverTime = 0;
  vk::Ref<vk::Animator> anim;
  vk::Ref<vk::Soldier> Target;

  void onStart();
  void CoverOn();
  void CoverOff();
  void CoverLocationSwitch();
  void UnCoverLocationSwitch();

  bool inCover() const override { return InCover; }
  float coverSeconds() const override { return CoverTime; }

  static void describe(vk::ClassBuilder<DynamicCoverSwitch>& c);
};
