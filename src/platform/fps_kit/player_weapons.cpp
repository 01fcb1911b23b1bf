/*
 * Picks the starting slot from the stored choice, then asks the current weapon to fire on each
 * frame the trigger is held. Slot changes go through switchToSlot, which keeps the active object,
 * currentWeapon and the player's heldWeapon in step.
 */
#include "platform/fps_kit/player_weapons.h"

#include "platform/fps_kit/fps_player.h"
#include "platform/fps_kit/player_input.h"
#include "platform/fps_kit/send_message.h"
#include "platform/fps_kit/weapon.h"

namespace vk {

// With six slots, a stored 1 gives slot 4 if held, while 3 would need slot 6 and gives 0.
// Negatives are rejected before the cast to size_t, which would wrap them.
int PlayerWeapons::startSlot(int currentPlayer, const std::vector<bool>& held) {
  // A stored value beyond the list is not a state the menu can make; slot 0 keeps the game going.
  if (currentPlayer < 0 || size_t(currentPlayer) + 3 >= held.size()) return 0;
  return held[size_t(currentPlayer) + 3] ? currentPlayer + 3 : 0;
}

void PlayerWeapons::onStart() {
  std::vector<bool> held;
  // An absent weapon counts as not held but keeps its place, so indices still match slots.
  for (auto& s : slots) held.push_back(s && s->held);
  switchToSlot(startSlot(prefs::get("CurrentPlayer", 0), held));
}

// An index out of range changes nothing.
void PlayerWeapons::switchToSlot(int slot) {
  if (slot < 0 || size_t(slot) >= slots.size()) return;
  for (size_t i = 0; i < slots.size(); ++i)
    if (Weapon* w = slots[i].get()) w->gameObject().setActive(int(i) == slot);
  currentSlot = slot;
  currentWeapon = slots[size_t(slot)];
  if (FpsPlayer* p = player.get()) p->heldWeapon = currentWeapon && currentWeapon->held ? currentWeapon : Ref<Weapon>();
}

bool PlayerWeapons::fireCurrent() {
  Weapon* w = currentWeapon.get();
  if (!w) return false;
  sendMessage(w->gameObject(), "Fire");
  return true;
}

void PlayerWeapons::onUpdate() {
  // Asked every frame; Weapon::Fire itself enforces the rate of fire and the reload.
  if (playerInput().firing()) fireCurrent();
}

void PlayerWeapons::describe(ClassBuilder<PlayerWeapons>& c) {
  c.field("slots", &PlayerWeapons::slots)
      .field("currentSlot", &PlayerWeapons::currentSlot)
      .field("currentWeapon", &PlayerWeapons::currentWeapon)
      .field("player", &PlayerWeapons::player)
      .method("switchToSlot", &PlayerWeapons::switchToSlot)
      .method("fire", &PlayerWeapons::fire)
      .note("Slots 0-2: kit weapons; slots 3+: the menu's guns in menu order.");
}

VK_REGISTER_COMPONENT_AS(PlayerWeapons, "PlayerWeapons")

}  // namespace vk
