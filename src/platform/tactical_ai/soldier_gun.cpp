/*
 * Resolves the gun's references at creation, then runs one coroutine that loops through wait, shot
 * and pause until the soldier is gone or dead. Cover is only read here, through the CoverState
 * found on the body.
 */
#include "platform/tactical_ai/soldier_gun.h"

#include "platform/fps_kit/fps_player.h"
#include "platform/tactical_ai/animator.h"
#include "platform/tactical_ai/cover_spot.h"
#include "platform/tactical_ai/soldier.h"

namespace vk {

void SoldierGun::onCreate() {
  // The soldier must be resolved before the animator, which is looked up on the soldier's object.
  if (!soldier) soldier = findComponent<Soldier>();
  Soldier* s = soldier.get();
  if (!animator && s) animator = s->findComponent<Animator>();
  Transform* body = nullptr;
  if (Animator* a = animator.get())
    body = &a->bodyTransform();
  else if (s)
    body = &s->transform();
  // Without a cover state the reference stays empty and the cycle skips the cover wait.
  if (body) cover_ = body->gameObject().findComponent<CoverState>();
}

void SoldierGun::onStart() { startRoutine(fireCycle()); }

Routine SoldierGun::fireCycle() {
  for (;;) {
    Soldier* s = soldier.get();
    if (!s || s->dead) co_return;
    ++cycles;
    firing = true;
    if (CoverSpot* spot = occupiedCoverSpot(*s)) co_await waitSeconds(spot->wait);
    if (CoverState* c = cover_.get(); c && c->inCover()) {
      ++coverHolds;
      // Stored before suspending, so the wait keeps this length even if the cover state changes
      // meanwhile.
      lastCoverHold = c->coverSeconds();
      co_await waitSeconds(lastCoverHold);
    }
    // The soldier may have died or vanished during the waits above, so the pointer from before
    // them must not be reused.
    s = soldier.get();
    if (!s || s->dead) co_return;
    if (s->engaging() && s->seesPlayer()) {
      ++shotsFired;
      lastShotAt = float(gameTime());
      // At accuracy 0.35 a roll of 0.2 hits and 0.5 misses.
      bool hit = randomRange(0.0f, 1.0f) < accuracy;
      showEnemyShot(s->gameObject(), hit, shotsFired);
      if (hit)
        if (FpsPlayer* p = FpsPlayer::instance.get()) p->applyDamage(shotDamage);
    }
    firing = false;
    // Added to the earlier waits: with the defaults, a soldier on a cover spot but not ducked
    // starts cycles about 1 + 0.8 = 1.8 seconds apart.
    co_await waitSeconds(fireInterval);
  }
}

void SoldierGun::describe(ClassBuilder<SoldierGun>& c) {
  c.field("soldier", &SoldierGun::soldier)
      .field("animator", &SoldierGun::animator)
      .field("fireInterval", &SoldierGun::fireInterval)
      .field("shotDamage", &SoldierGun::shotDamage)
      .field("accuracy", &SoldierGun::accuracy)
      .field("firing", &SoldierGun::firing)
      .field("cycles", &SoldierGun::cycles)
      .field("shotsFired", &SoldierGun::shotsFired)
      .field("coverHolds", &SoldierGun::coverHolds)
      .field("lastCoverHold", &SoldierGun::lastCoverHold)
      .field("lastShotAt", &SoldierGun::lastShotAt);
}

VK_REGISTER_COMPONENT_AS(SoldierGun, "SoldierGun")

}  // namespace vk
