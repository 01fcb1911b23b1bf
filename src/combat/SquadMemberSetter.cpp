/*
 * A single assignment at creation does the work, replacing whatever follower list the captain
 * held.
 */
#include "combat/SquadMemberSetter.h"

void SquadMemberSetter::onCreate() { captain->followers = squadMembers; }

void SquadMemberSetter::describe(vk::ClassBuilder<SquadMemberSetter>& c) {
  c.field("captain", &SquadMemberSetter::captain).field("squadMembers", &SquadMemberSetter::squadMembers);
}

VK_REGISTER_COMPONENT(SquadMemberSetter)
