// The player's weapon set: an ordered list of weapon slots below the weapon rig. Slots 0 to 2
// hold the kit's own weapons, slots 3 onward the menu's guns in menu order (menu gun i is slot
// i + 3). At start the set reads "CurrentPlayer" and takes slot "CurrentPlayer" + 3 when the
// player holds that weapon, else slot 0: the stored choice is the only say in the first weapon.
//
// Invariants: only the current slot's object is active; `currentWeapon` is that slot's weapon
// and the player's `heldWeapon` is the same weapon when it is held, absent otherwise.
#pragma once

#include <vector>

#include "platform/engine/engine.h"

namespace vk {

class Weapon;
class FpsPlayer;

class PlayerWeapons : public Component {
 public:
  std::vector<Ref<Weapon>> slots;
  int currentSlot = -1;
  Ref<Weapon> currentWeapon;  // absent when there is none
  Ref<FpsPlayer> player;

  void onStart();
  static constexpr int updateOrder = UpdateOrder::kPlayerWeapons;
  void onUpdate();
  void switchToSlot(int slot);
  // Sends "Fire" to the current weapon's object; false when there is no current weapon.
  bool fireCurrent();
  void fire() { fireCurrent(); }

  // The slot the weapon set starts with for a stored "CurrentPlayer" value.
  static int startSlot(int currentPlayer, const std::vector<bool>& held);

  static void describe(ClassBuilder<PlayerWeapons>& c);
};

}  // namespace vk
