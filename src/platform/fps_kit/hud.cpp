/*
 * Pulls the player's state, the current weapon's rounds and a registry field into labels, a bar
 * and crosshair images each frame. onStart records the scene's bar width and crosshair alphas
 * first, because onUpdate overwrites both and works from the recorded values. Shots are noticed by
 * comparing the weapon's shotsFired with the previous frame's count, which widens spread;
 * placeCrosshair then turns spread into bar positions.
 */
#include "platform/fps_kit/hud.h"

#include <algorithm>
#include <cmath>

#include "platform/fps_kit/fps_player.h"
#include "platform/fps_kit/player_input.h"
#include "platform/fps_kit/player_weapons.h"
#include "platform/fps_kit/weapon.h"
#include "platform/ui/ui.h"

namespace vk {

// Splits at the first dot, so "GameManager.totalEnemies" looks up class GameManager and field
// totalEnemies. An instance field is read from the class's registered instance or, failing that,
// from the first component of the class on an active object.
std::string registeredFieldText(std::string_view ref) {
  auto dot = ref.find('.');
  if (dot == std::string_view::npos) return {};
  const ClassInfo* cls = findClass(ref.substr(0, dot));
  const FieldInfo* f = cls ? cls->field(ref.substr(dot + 1)) : nullptr;
  if (!f || !f->print) return {};
  if (f->isStatic) return f->print(nullptr);
  Component* c = cls->staticInstance ? detail::resolveComponent(cls->staticInstance()) : nullptr;
  if (!c)
    c = detail::findFirstComponentOf(
        [&](const Component& x) { return x.id().classIndex == cls->index && x.gameObject().activeInHierarchy(); });
  return c ? f->print(c) : std::string();
}

namespace {
void setText(const Ref<Text>& label, const std::string& s) {
  if (Text* t = label.get(); t && t->text != s) t->text = s;
}
}  // namespace

void Hud::onStart() {
  if (UiRect* bar = healthBar.get()) barWidth_ = bar->width;
  for (auto& r : crosshair) {
    Image* img = r ? r->gameObject().findComponent<Image>() : nullptr;
    // Missing bars get an entry too, keeping the alphas aligned with the crosshair's indices.
    crosshairAlpha_.push_back(img ? img->alpha : 0);
  }
  placeCrosshair();
}

void Hud::onUpdate() {
  FpsPlayer* p = player.get() ? player.get() : FpsPlayer::instance.get();
  float hp = p ? std::max(0.0f, p->hitPoints) : 0;
  // The fallback of 100 keeps the bar's division below from dividing by zero.
  float maxHp = p && p->maxHitPoints > 0 ? p->maxHitPoints : 100;
  // Rounded up so that 0.4 hit points show as 1, and 0 appears only when none are left.
  setText(health, p ? std::to_string(int(std::ceil(hp))) : std::string());
  if (UiRect* bar = healthBar.get(); bar && barWidth_ >= 0) {
    bar->width = barWidth_ * std::clamp(hp / maxHp, 0.0f, 1.0f);
    if (Image* img = bar->gameObject().findComponent<Image>())
      img->color = hp < maxHp * lowHealth ? Vec3{0.9f, 0.15f, 0.12f} : Vec3{0.3f, 0.85f, 0.35f};
  }

  PlayerWeapons* set = p ? p->weapons.get() : nullptr;
  Weapon* w = set ? set->currentWeapon.get() : nullptr;
  if (!w)
    setText(ammo, "");
  else if (w->reloading())
    setText(ammo, "Reloading");
  else
    setText(ammo,
            std::to_string(std::max(0, w->ammo < 0 ? w->magazine : w->ammo)) + " / " + std::to_string(w->magazine));

  std::string left = registeredFieldText(enemiesField);
  setText(enemies, left.empty() ? std::string() : "Enemies " + left);
  setText(level, "Level " + std::to_string(int64_t(prefs::get(levelKey, 0)) + 1));

  // The crosshair opens towards a target spread and closes at `settle`; each new shot kicks it.
  float target = 0;
  if (p && !p->dead) {
    const PlayerInput& in = playerInput();
    target = moveSpread * std::clamp(std::hypot(in.moveX, in.moveZ), 0.0f, 1.0f);
  }
  int shots = w ? w->shotsFired : 0;
  ComponentId wid = w ? w->id() : ComponentId{};
  // Only growth on the same weapon counts; a weapon switch or the first frame just records the
  // count. Two new shots at the default shotSpread add 14.
  if (wid == weaponSeen_ && shots > shotsSeen_ && shotsSeen_ >= 0) spread += shotSpread * float(shots - shotsSeen_);
  shotsSeen_ = shots;
  weaponSeen_ = wid;
  // For 0.15 s after a shot the target is no lower than the spread, which delays the closing.
  if (w && w->sinceShot() < 0.15) target = std::max(target, spread);
  // At 60 frames per second and settle 10 this covers a sixth of the remaining distance; the clamp
  // stops a long frame from overshooting.
  spread += (target - spread) * std::clamp(settle * unscaledDeltaTime(), 0.0f, 1.0f);
  spread = std::clamp(spread, 0.0f, maxSpread);
  placeCrosshair();
  // A dead player aims at nothing: the crosshair goes with the gun.
  for (size_t i = 0; i < crosshair.size() && i < crosshairAlpha_.size(); ++i)
    if (Image* img = crosshair[i] ? crosshair[i]->gameObject().findComponent<Image>() : nullptr)
      img->alpha = p && p->dead ? 0 : crosshairAlpha_[i];
}

// With centre x 640, gap 7 and no spread, a left bar 12 wide gets x 621 and ends at 633, 7 short
// of the centre. Bars after the fourth are not placed.
void Hud::placeCrosshair() {
  float g = crosshairGap + spread;
  for (size_t i = 0; i < crosshair.size() && i < 4; ++i) {
    UiRect* r = crosshair[i].get();
    if (!r) continue;
    float cx = crosshairCenter.x, cy = crosshairCenter.y;
    switch (i) {
      case 0:  // top
        r->x = cx - r->width / 2, r->y = cy - g - r->height;
        break;
      case 1:  // bottom
        r->x = cx - r->width / 2, r->y = cy + g;
        break;
      case 2:  // left
        r->x = cx - g - r->width, r->y = cy - r->height / 2;
        break;
      default:  // right
        r->x = cx + g, r->y = cy - r->height / 2;
        break;
    }
  }
}

void Hud::describe(ClassBuilder<Hud>& c) {
  c.field("player", &Hud::player)
      .field("health", &Hud::health)
      .field("ammo", &Hud::ammo)
      .field("enemies", &Hud::enemies)
      .field("level", &Hud::level)
      .field("healthBar", &Hud::healthBar)
      .field("crosshair", &Hud::crosshair)
      .field("crosshairCenter", &Hud::crosshairCenter)
      .field("crosshairGap", &Hud::crosshairGap)
      .field("moveSpread", &Hud::moveSpread)
      .field("shotSpread", &Hud::shotSpread)
      .field("maxSpread", &Hud::maxSpread)
      .field("settle", &Hud::settle)
      .field("lowHealth", &Hud::lowHealth)
      .field("enemiesField", &Hud::enemiesField)
      .field("levelKey", &Hud::levelKey)
      .field("spread", &Hud::spread)
      .note("Heads-up display: health, ammunition, enemies left, level, a crosshair that opens.");
}

VK_REGISTER_COMPONENT_AS(Hud, "Hud")

}  // namespace vk
