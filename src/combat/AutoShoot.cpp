/*
 * The per-frame handler is a chain of early returns: the switch, the camera and player, the ray's
 * hit and the enemy test must all pass before a message goes out. Camera and player are looked up
 * once at creation. The weapon is read afresh each frame, so a weapon change alters range and mask
 * on the next cast.
 */
#include "combat/AutoShoot.h"

#include "combat/ViewRay.h"
#include "platform/fps_kit/enemy.h"
#include "platform/fps_kit/fps_player.h"
#include "platform/fps_kit/player_weapons.h"
#include "platform/fps_kit/send_message.h"
#include "platform/fps_kit/weapon.h"
#include "platform/tactical_ai/hit_box.h"

AutoShoot* AutoShoot::Instance() {
  // The scene is searched only while the reference is empty; if the search finds nothing, the
  // result is null and the next call searches again.
  if (!GlobalRefrence) GlobalRefrence = vk::findFirstComponent<AutoShoot>();
  return GlobalRefrence.get();
}

void AutoShoot::onCreate() {
  unarmedCrosshairMask = 8193;
  canUse = true;
  mainCamTransform = sceneMainCamera();
  player = findComponent<vk::FpsPlayer>();
}

namespace {
bool isEnemy(const vk::GameObject& hit) {
  bool hitBox = hit.findComponent<vk::HitBox>() != nullptr;
  vk::Enemy* enemy = hit.findComponent<vk::EnemyCharacter>();
  // A body part whose enemy reference is empty turns the result back to null, so without a hit box
  // that object is no enemy.
  if (auto* part = hit.findComponent<vk::BodyPartDamage>()) enemy = part->enemy.get();
  return hitBox || enemy;
}
}  // namespace

void AutoShoot::onLateUpdate() {
  if (!canUse) return;
  vk::Transform* cam = mainCamTransform.get();
  vk::FpsPlayer* p = player.get();
  if (!cam || !p) return;  // nothing to aim with; the scene lacks the camera or the player
  vk::Weapon* held = p->heldWeapon.get();
  // Range and mask must come from the same source, so both test the same held weapon, which may be
  // absent.
  float range = held ? held->range : unarmedCrosshairRange;
  uint32_t mask = held ? held->hitMask : unarmedCrosshairMask;
  auto hit = castViewRay(*cam, p->transform(), range, mask);
  vk::GameObject* target = hit ? hit->hitObject.get() : nullptr;
  if (!target || !isEnemy(*target)) return;
  vk::PlayerWeapons* set = p->weapons.get();
  // The message goes to the set's current weapon, read separately from the held one; without a set
  // or a current weapon nothing is sent.
  vk::Weapon* current = set ? set->currentWeapon.get() : nullptr;
  if (current) vk::sendMessage(current->gameObject(), "Fire");
}

const ZK::AttributeTable& AutoShoot::attributes() {
  static const ZK::AttributeTable t = ZK::AttributeTable::derivedFrom(ZK_Behaviour::attributes())
                                          .onClass(ZK::ZK_ClassHeaderAttribute("Auto Shoot Enemies", false, "icon_v2"));
  return t;
}

void AutoShoot::describe(vk::ClassBuilder<AutoShoot>& c) {
  describeBehaviour(c);
  c.staticField("GlobalRefrence", &AutoShoot::GlobalRefrence)
      .field("canUse", &AutoShoot::canUse)
      .field("unarmedCrosshairRange", &AutoShoot::unarmedCrosshairRange)
      .field("unarmedCrosshairMask", &AutoShoot::unarmedCrosshairMask)
      .field("mainCamTransform", &AutoShoot::mainCamTransform)
      .field("player", &AutoShoot::player);
  ZK::attach(c, attributes());
}

VK_REGISTER_COMPONENT(AutoShoot)
