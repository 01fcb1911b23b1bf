#include "platform/fps_kit/weapon.h"

#include <algorithm>
#include <cmath>

#include "platform/fps_kit/enemy.h"
#include "platform/fps_kit/hit_ray.h"
#include "platform/media/effects.h"
#include "platform/ui/ui.h"

namespace vk {

namespace {
constexpr double kKickSeconds = 0.25;  // a shot's kick settles in this long
}  // namespace

void Weapon::onStart() {
  if (ammo < 0 || ammo > magazine) ammo = magazine;
}

void Weapon::onUpdate() {
  if (reloading() && gameTime() >= reloadEnds_) {
    reloadEnds_ = -1;
    ammo = magazine;
  }
  pose();
}

float Weapon::reloadProgress() const {
  if (!reloading()) return -1;
  if (reloadTime <= 0) return 1;
  return std::clamp(float(1 - (reloadEnds_ - gameTime()) / reloadTime), 0.0f, 1.0f);
}

// The gun in view: the kick of the latest shot and the dip of a reload, as an offset on top of
// wherever the scene (or a script) put the slot; last frame's offset comes off first.
void Weapon::pose() {
  double age = sinceShot();
  float kick = age >= 0 && age < kKickSeconds ? float(std::pow(1 - age / kKickSeconds, 2)) * recoil : 0;
  float r = reloadProgress();
  float dip = r >= 0 ? std::sin(r * kPi) : 0;
  Vec3 offset{0, 0.012f * kick - 0.14f * dip, -0.07f * kick};
  Quat turn = fromEuler({-7 * kick + 35 * dip, 0, -20 * dip});
  if (offset == poseOffset_ && turn == poseTurn_) return;
  Transform& t = transform();
  t.localPosition = t.localPosition - poseOffset_ + offset;
  t.localRotation = normalize(t.localRotation * poseTurn_.conjugate() * turn);
  poseOffset_ = offset;
  poseTurn_ = turn;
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
  lastShotAt_ = now;
  nextShot_ = now + (rateOfFire > 0 ? 1.0 / rateOfFire : 1e9);
  Transform* from = aim.get();
  if (!from) {
    if (Camera* cam = mainCamera())
      from = &cam->transform();
    else
      from = &transform();
  }
  emitShot(from->position(), from->forward());
  if (ammo == 0) startReload();
}

void Weapon::emitShot(Vec3 from, Vec3 dir) {
  auto hit = castHitRay(from, dir, range, hitMask);
  GameObject* target = hit ? hit->hitObject.get() : nullptr;
  DamageReceiver* receiver = target ? target->findComponent<DamageReceiver>() : nullptr;
  float multiplier = receiver ? receiver->damageMultiplier() : 1;
  bool killed = receiver && receiver->applyDamage(damage);

  // What the screen shows of it; the window puts the flash and the tracer's start on the gun
  // model's muzzle, this point stands in where there is none.
  Vec3 muzzle = transform().position() + transform().forward() * 0.3f;
  Vec3 end = hit ? hit->point : from + normalize(dir) * range;
  ObjectId gun = gameObject().id();
  emitEffect(Effect::muzzleFlash(muzzle, dir, gun, true));
  emitEffect(Effect::tracer(muzzle, end, gun, true));
  if (hit) emitEffect(Effect::impact(hit->point, hit->normal, receiver != nullptr));
  if (receiver) emitEffect(Effect::hitMarker(multiplier > 1, killed));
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
      .field("recoil", &Weapon::recoil)
      .method("Fire", &Weapon::Fire);
}

VK_REGISTER_COMPONENT_AS(Weapon, "Weapon")

}  // namespace vk
