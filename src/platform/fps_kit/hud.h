// The player's heads-up display: labels and bars on a canvas of their own, written every frame
// from what the kit and the level already hold.
//
//   health   the player's hit points, as a number and as the width of `healthBar` (its UiRect's
//            scene width is the full bar), which turns red under `lowHealth` of the maximum
//   ammo     rounds in the current weapon's magazine over the magazine, "Reloading" meanwhile,
//            empty when the player holds no weapon
//   enemies  "Enemies N" from a registered field named by `enemiesField` ("CLASS.FIELD", read
//            through the registry, so the kit includes no game code); empty when it cannot be read
//   level    "Level N", N the stored `levelKey` + 1
//   crosshair four bars about `crosshairCenter` (top, bottom, left, right) that open while the
//            player walks and with every shot, and close again when both stop; hidden while the
//            player is dead
//
// The canvas hides with the touch controls when it lies below them (the scene puts it there).
#pragma once

#include <string>
#include <vector>

#include "platform/engine/engine.h"

namespace vk {

class FpsPlayer;
class PlayerWeapons;
class Text;
class UiRect;
class Image;

class Hud : public Component {
 public:
  Ref<FpsPlayer> player;  // none: the live player
  Ref<Text> health, ammo, enemies, level;
  Ref<UiRect> healthBar;
  std::vector<Ref<UiRect>> crosshair;  // top, bottom, left, right
  Vec3 crosshairCenter = {640, 360, 0};
  float crosshairGap = 7;  // from the centre to each bar's near end, at rest
  float moveSpread = 10;   // added at full walking input
  float shotSpread = 7;    // added by each shot
  float maxSpread = 26;    // the most the bars open beyond the gap
  float settle = 10;       // how fast the spread follows (per second)
  float lowHealth = 0.3f;  // share of the hit points below which the bar is red
  std::string enemiesField = "GameManager.totalEnemies";
  std::string levelKey = "LevelPlayed";
  float spread = 0;  // how far the crosshair stands open now

  void onStart();
  static constexpr int updateOrder = UpdateOrder::kFollow;
  void onUpdate();

  static void describe(ClassBuilder<Hud>& c);

 private:
  void placeCrosshair();
  float barWidth_ = -1;                // the health bar's full width, from the scene
  std::vector<float> crosshairAlpha_;  // each bar's own, from the scene
  int shotsSeen_ = -1;
  ComponentId weaponSeen_;
};

// The printed value of a registered field named "CLASS.FIELD" (a static field, or the field of the
// class's live component); empty when there is no such class, field or component.
std::string registeredFieldText(std::string_view ref);

}  // namespace vk
