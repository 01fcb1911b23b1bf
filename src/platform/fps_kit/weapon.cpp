#include "platform/fps_kit/weapon.h"

#include "platform/fps_kit/enemy.h"
#include "platform/fps_kit/hit_ray.h"
#include "platform/ui/ui.h"

namespace vk {

void Weapon::onStart() {
  if (ammo < 0 || ammo > magazine) ammo = magazine;
}

void Weapon::onUpdate() {
  if (reloading() && gameTime() >= reloadEnds_) {
    reloadEnds_ = -1;
    ammo = magazine;
  }
}

void Weapon::startReload() { reloadEnds_ = gameTime() + reloadTime; }

void Weapon::Fire() {
  onUpdate();  // a reload that is over counts even before this frame's update
  if (ammo < 0) ammo = magazine;
  double now = gameTime();
  if (reloading() || now + 1e-9 < nextShot_) return;
  if (ammo <= 0) {
    startReload();
    return;
  }
  --ammo;
  ++shotsFired;
  nextShot_ = now + (rateOfFire > 0 ? 1.0 / rateOfFire : 1e9);
  Transform* from = aim.get();
  if (!from) {
    if (Camera* cam = mainCamera())
      from = &cam->transform();
    else
      from = &transform();
  }
  if (auto hit = castHitRay(from->position(), from->forward(), range, hitMask))
    if (GameObject* target = hit->hitObject.get()) dealDamage(*target, damage);
  if (ammo == 0) startReload();
}

void Weapon::describe(ClassBuilder<Weapon>& c) {
  c.field("held", &Weapon::held)
      .field("range", &Weapon::range)
      .field("hitMask", &Weapon::hitMask)
      .field("rateOfFire", &Weapon::rateOfFire)
      .field("magazine", &Weapon::magazine)
      .field("reloadTime", &Weapon::reloadTime)
      .field("damage", &Weapon::damage)
      .field("ammo", &Weapon::ammo)
      .field("shotsFired", &Weapon::shotsFired)
      .field("aim", &Weapon::aim)
      .method("Fire", &Weapon::Fire);
}

VK_REGISTER_COMPONENT_AS(Weapon, "Weapon")

}  // namespace vk
