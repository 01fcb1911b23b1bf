// Hands a squad captain its followers when created, before any scene-start step: the captain
// gets this component's own array (shared, not copied), and nothing is set on the followers.
#pragma once

#include "platform/tactical_ai/squad.h"

class SquadMemberSetter : public vk::Component {
 public:
  vk::Ref<vk::SquadCaptain> captain;
  vk::FollowerList squadMembers;

  void onCreate();

  static void describe(vk::ClassBuilder<SquadMemberSetter>& c);
};
