/*
 * Builds combat effects and keeps the recent ones in a log held by the engine. The factories leave
 * the time at zero; emitEffect stamps it before adding, and add relies on that stamp to drop
 * expired events. The log is created on first request.
 */
#include "platform/media/effects.h"

#include <algorithm>
#include <memory>

#include "platform/engine/engine_core.h"

namespace vk {

Effect Effect::muzzleFlash(Vec3 at, Vec3 dir, ObjectId gun, bool player) {
  Effect e;
  e.kind = EffectKind::MuzzleFlash;
  e.at = at;
  e.dir = dir;
  e.source = gun;
  e.player = player;
  return e;
}

Effect Effect::tracer(Vec3 from, Vec3 to, ObjectId gun, bool player) {
  Effect e;
  e.kind = EffectKind::Tracer;
  e.at = from;
  e.to = to;
  e.source = gun;
  e.player = player;
  return e;
}

Effect Effect::impact(Vec3 at, Vec3 normal, bool body) {
  Effect e;
  e.kind = EffectKind::Impact;
  e.at = at;
  e.dir = normal;
  e.body = body;
  return e;
}

Effect Effect::hitMarker(bool head, bool kill) {
  Effect e;
  e.kind = EffectKind::HitMarker;
  e.strong = head;
  e.kill = kill;
  e.player = true;
  return e;
}

Effect Effect::playerHit(Vec3 shooter) {
  Effect e;
  e.kind = EffectKind::PlayerHit;
  e.at = shooter;
  return e;
}

void EffectLog::add(const Effect& e) {
  prune(e.time);
  // The front is the earliest added; erasing one at 512 keeps the list within the cap.
  if (events_.size() >= kMaxEvents) events_.erase(events_.begin());
  events_.push_back(e);
}

void EffectLog::prune(double now) {
  // At clock 10 an event from 5.9 goes and one from 6 stays; events stamped ahead of the clock, as
  // after it moves back, go too.
  auto old = [&](const Effect& e) { return now - e.time > kKeepSeconds || e.time > now; };
  events_.erase(std::remove_if(events_.begin(), events_.end(), old), events_.end());
}

EffectLog* effectLog() {
  Engine* e = Engine::currentOrNull();
  if (!e || e->options().headless) return nullptr;
  if (EffectLog* log = e->service<EffectLog>()) return log;
  return &e->installService(std::make_shared<EffectLog>());
}

void emitEffect(Effect e) {
  EffectLog* log = effectLog();
  if (!log) return;
  e.time = Engine::current().gameTime();
  log->add(e);
}

}  // namespace vk
