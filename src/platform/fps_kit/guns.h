// The menu's guns, described once: the data file "guns.json" (assets/data) lists them in menu
// order, each with its name, price, figures, shot sound and model:
//
//   { "guns": [ { "name": "Pistol", "price": 0, "damage": 25, "rateOfFire": 3, "range": 40,
//                 "magazine": 12, "reloadTime": 1.2, "sound": "gun_pistol",
//                 "model": "models/gun_1.glb" }, ... ] }
//
// Everything that shows or plays a gun reads it from here: the player's weapon slots 3 onward and
// the menu's gun display (MenuGun), the menu's specification cards (GunCard), the window's shot
// sounds. The file is checked whole before anything uses it; a missing or bad file writes one
// `error` trace line naming the file and the field, and every gun keeps what its scene sets.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/value.h"
#include "platform/ui/ui.h"

namespace vk {

struct GunSpec {
  std::string name;
  int price = 0;         // coins
  float damage = 0;      // per hit, before the body part's multiplier
  float rateOfFire = 0;  // shots per second
  float range = 0;       // metres (world units)
  int magazine = 0;      // rounds
  float reloadTime = 0;  // seconds
  std::string sound;     // the shot's sound, by the stem of its file ("gun_smg")
  std::string model;     // asset path of its model
};

constexpr size_t kMaxGuns = 6;  // the menu's price table has six entries

// Checks a parsed "guns.json"; the error names `label`, the gun and the field.
std::variant<std::vector<GunSpec>, std::string> parseGuns(const Value& root, const std::string& label);

// The running engine's guns, read once per engine; null when the file is missing or bad (the
// error is traced the first time).
const std::vector<GunSpec>* gunTable();
// Gun `index` of the table; null when there is no table or no such gun.
const GunSpec* gunSpec(int index);

// The card's three lines for a gun: "Damage 25   Fire rate 3/s", "Range 40 m   Magazine 12",
// "Reload 1.2 s".
std::string gunStatsText(const GunSpec& gun);

// Makes the object menu gun `index`: at creation it gives the Weapon on its object the gun's
// figures (damage, rate of fire, range, magazine, reload time) and the first ModelRenderer on it
// or below it the gun's model. The weapon's held flag, aim and hit mask stay as the scene sets.
class MenuGun : public Component {
 public:
  int index = 0;
  void onCreate();
  static void describe(ClassBuilder<MenuGun>& c);
};

// A specification card of the menu's gun panel: at creation it writes gun `gun`'s name and
// figures into its two labels.
class GunCard : public Component {
 public:
  int gun = 0;
  Ref<Text> nameLabel;
  Ref<Text> statsLabel;
  void onCreate();
  static void describe(ClassBuilder<GunCard>& c);
};

}  // namespace vk
