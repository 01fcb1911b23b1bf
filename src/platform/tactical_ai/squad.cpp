/*
 * Each update the captain turns its own transform into formation slots and pushes one order to
 * each live follower reference. The follower only copies the order into its soldier, which acts on
 * it in its own update.
 */
#include "platform/tactical_ai/squad.h"

#include "platform/tactical_ai/soldier.h"

namespace vk {

void SquadCaptain::onCreate() {
  if (!soldier) soldier = findComponent<Soldier>();
}

Vec3 SquadCaptain::slotFor(size_t i) const {
  const Transform& t = transform();
  float side = (i % 2 == 0) ? -1.0f : 1.0f;
  // Integer division puts followers in pairs: with spacing 2, followers 0 and 1 stand 2 back, 1 to
  // the left and right, and followers 2 and 3 stand 4 back.
  float back = spacing * float(i / 2 + 1);
  return t.position() - t.forward() * back + t.right() * (side * spacing * 0.5f);
}

void SquadCaptain::onUpdate() {
  Soldier* s = soldier.get();
  // A captain without a soldier still leads the formation but never orders an attack; one whose
  // soldier is dead sends nothing.
  if (!followers.items || (s && s->dead)) return;
  bool attack = s && s->engaging();
  // Copied refs: a follower's order may not change the list under this loop.
  std::vector<Ref<FormationFollower>> list = *followers.items;
  for (size_t i = 0; i < list.size(); ++i)
    if (FormationFollower* f = list[i].get()) {
      f->receive({slotFor(i), attack});
      // Counts orders sent, including those a follower with a dead soldier ignores.
      ++ordersGiven;
    }
}

void SquadCaptain::describe(ClassBuilder<SquadCaptain>& c) {
  c.field("followers", &SquadCaptain::followers)
      .field("spacing", &SquadCaptain::spacing)
      .field("soldier", &SquadCaptain::soldier)
      .field("ordersGiven", &SquadCaptain::ordersGiven);
}

void FormationFollower::onCreate() {
  if (!soldier) soldier = findComponent<Soldier>();
}

void FormationFollower::receive(const SquadOrder& order) {
  Soldier* s = soldier.get();
  if (!s || s->dead) return;
  lastOrder = order;
  ++ordersTaken;
  s->orderedPoint = order.point;
  // Overwritten by every order, so the alert ends once the captain stops engaging.
  s->alerted = order.attack;
}

void FormationFollower::describe(ClassBuilder<FormationFollower>& c) {
  c.field("soldier", &FormationFollower::soldier).field("ordersTaken", &FormationFollower::ordersTaken);
}

VK_REGISTER_COMPONENT_AS(SquadCaptain, "SquadCaptain")
VK_REGISTER_COMPONENT_AS(FormationFollower, "FormationFollower")

}  // namespace vk
