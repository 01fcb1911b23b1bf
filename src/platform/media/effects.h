// Combat effects: short visual events that the kits tell the screen about (a muzzle flash, a
// tracer, an impact, a hit marker, the player being hit from a direction).
//
// A kit calls emitEffect() at the moment something happens and forgets it; the window back-end
// reads the engine's EffectLog every drawn frame and draws each event for its own short life on
// the game clock (slow motion stretches them, like the animations). A headless engine keeps no
// log and emitEffect does nothing there: effects never touch the trace, the random numbers or the
// game's state, so a run is the same with or without anybody looking.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/engine.h"

namespace vk {

enum class EffectKind : uint8_t {
  MuzzleFlash,  // `at` the barrel's tip, `dir` where it points; `source` the gun's object
  Tracer,       // from `at` to `to`; `source` the gun's object (its model's muzzle, when drawn)
  Impact,       // `at` a point, `dir` the surface's normal; `body`: on a character (a puff)
  HitMarker,    // the player's shot hurt an enemy; `strong`: a head shot, `kill`: it died
  PlayerHit,    // the player took a hit from a shooter at `at`
};

struct Effect {
  EffectKind kind = EffectKind::MuzzleFlash;
  Vec3 at, to, dir;
  ObjectId source;
  bool strong = false;
  bool body = false;
  bool kill = false;
  bool player = false;  // the player's own gun (drawn in the view, not in the world)
  double time = 0;      // game clock when it happened; set by emitEffect

  static Effect muzzleFlash(Vec3 at, Vec3 dir, ObjectId gun, bool player);
  static Effect tracer(Vec3 from, Vec3 to, ObjectId gun, bool player);
  static Effect impact(Vec3 at, Vec3 normal, bool body);
  static Effect hitMarker(bool head, bool kill);
  static Effect playerHit(Vec3 shooter);
};

// What happened lately, for the window to draw. Events older than kKeepSeconds of the game clock
// are dropped as new ones come, so a log nobody reads stays small.
class EffectLog {
 public:
  static constexpr double kKeepSeconds = 4;
  static constexpr size_t kMaxEvents = 512;
  void add(const Effect& e);
  const std::vector<Effect>& events() const { return events_; }
  void prune(double now);

 private:
  std::vector<Effect> events_;
};

// Records the effect in the running engine's log, stamped with the game clock; nothing headless
// or without an engine.
void emitEffect(Effect e);
// The running engine's log; null headless or without an engine.
EffectLog* effectLog();

}  // namespace vk
