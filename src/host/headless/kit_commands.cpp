// Driver commands of the character kit: `kill INDEX`, `kill-all`, `die` and `aim INDEX`. Kills
// and deaths go through the kit's own damage handling, so a scripted kill reports to the level
// controller exactly as a shot would.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "host/headless/command_lists.h"
#include "host/headless/script_numbers.h"
#include "platform/fps_kit/enemy_base.h"
#include "platform/fps_kit/fps_player.h"

namespace vk {

namespace {

// "CLASS.FIELD" of the live level controller's enemy list, as the game names it.
std::string enemiesRef(DriverContext& ctx) {
  const GameNames::Level& level = ctx.driver.options().names.level;
  if (level.controller.empty() || level.enemies.empty())
    throw ScriptError(ctx.command->name + ": the game names no level controller with a list of enemies");
  return level.controller + "." + level.enemies;
}

// The live level controller's enemy list, through the registry: the host knows the field by
// name only.
std::vector<GameObject*> listedEnemies(DriverContext& ctx) {
  Engine& e = ctx.engine;
  const std::string ref = enemiesRef(ctx);
  FieldRef r = resolveFieldRef(ref);
  if (!r.field->size || !r.field->objectAt) throw ScriptError(ref + " is not a list of objects");
  std::vector<GameObject*> out;
  size_t n = r.field->size(r.component);
  for (size_t i = 0; i < n; ++i) out.push_back(e.object(r.field->objectAt(r.component, i)));
  return out;
}

// A listed enemy is any kind of the kit's Enemy (its own character, a tactical soldier...).
struct EnemyTarget {
  Enemy* c = nullptr;
  bool dead() const { return c->dead; }
  float eyeHeight() const { return c->eyeHeight; }
  void kill() const { c->kill(); }
};
EnemyTarget targetOn(GameObject& o) { return {o.findComponent<Enemy>()}; }

// The enemy at INDEX of the level's list; script errors name what is wrong.
EnemyTarget enemyAt(DriverContext& ctx, const std::vector<Word>& w, const char* cmd) {
  int64_t i = 0;
  try {
    i = parseInteger(w[1], "INDEX", 0, INT32_MAX);
  } catch (const ScriptError&) {
    throw ScriptError(std::string(cmd) + " needs an enemy index >= 0, got " + quoteStart(w[1].text));
  }
  auto list = listedEnemies(ctx);
  if (size_t(i) >= list.size())
    throw ScriptError("enemy " + std::to_string(i) + " is beyond " + enemiesRef(ctx) + " (" +
                      std::to_string(list.size()) + " entries)");
  GameObject* o = list[size_t(i)];
  if (!o) throw ScriptError(enemiesRef(ctx) + "[" + std::to_string(i) + "] refers to no object");
  EnemyTarget enemy = targetOn(*o);
  if (!enemy.c) throw ScriptError(o->path() + " has no EnemyCharacter or Soldier");
  return enemy;
}

void kill(DriverContext& ctx, const std::vector<Word>& w) {
  EnemyTarget enemy = enemyAt(ctx, w, "kill");
  ctx.engine.runHandler("kill", [&] { enemy.kill(); });
}

// Listed enemies first, in list order, then any other active enemy of the scene in load order.
void killAll(DriverContext& ctx, const std::vector<Word>&) {
  std::vector<ComponentId> targets;
  auto add = [&](GameObject* o) {
    if (!o || !o->activeInHierarchy()) return;
    if (Component* enemy = targetOn(*o).c)
      if (std::find(targets.begin(), targets.end(), enemy->id()) == targets.end()) targets.push_back(enemy->id());
  };
  for (GameObject* o : listedEnemies(ctx)) add(o);
  ctx.engine.forEachObject([&](GameObject& o) { add(&o); });
  for (ComponentId id : targets)
    if (Component* enemy = ctx.engine.component(id))
      ctx.engine.runHandler("kill-all", [&] { EnemyTarget{static_cast<Enemy*>(enemy)}.kill(); });
}

void die(DriverContext& ctx, const std::vector<Word>&) {
  FpsPlayer* p = FpsPlayer::instance.get();
  if (!p) throw ScriptError("die: there is no live player (FpsPlayer)");
  ctx.engine.runHandler("die", [&] { p->die(); });
}

// `aim`: before every frame's update the player's camera is turned onto the enemy's body, until
// the enemy dies or the next `aim`.
struct AimState {
  ComponentId enemy;
  bool hooked = false;
};

void aimCamera(Engine& e) {
  AimState* aim = e.service<AimState>();
  FpsPlayer* p = FpsPlayer::instance.get();
  if (!aim || !p) return;
  EnemyTarget enemy{static_cast<Enemy*>(e.component(aim->enemy))};
  if (!enemy.c || enemy.dead()) {
    aim->enemy = {};
    return;
  }
  GameObject* cam = p->cameraObject.get();
  Transform& from = cam ? cam->transform() : p->transform();
  Vec3 d = enemy.c->transform().position() + Vec3{0, enemy.eyeHeight() * 0.75f, 0} - from.position();
  float flat = std::sqrt(d.x * d.x + d.z * d.z);
  if (flat < 1e-5f && std::abs(d.y) < 1e-5f) return;
  float yaw = std::atan2(d.x, d.z) * kRadToDeg;
  float pitch = -std::atan2(d.y, flat) * kRadToDeg;
  from.setRotation(fromEuler({pitch, yaw, 0}));
}

void aim(DriverContext& ctx, const std::vector<Word>& w) {
  EnemyTarget enemy = enemyAt(ctx, w, "aim");
  if (!FpsPlayer::instance) throw ScriptError("aim: there is no live player (FpsPlayer)");
  Engine& e = ctx.engine;
  AimState* state = e.service<AimState>();
  if (!state) state = &e.installService(std::make_shared<AimState>());
  state->enemy = enemy.c->id();
  if (!state->hooked) {
    state->hooked = true;
    e.addPhaseHook(Phase::Physics, [&e] { aimCamera(e); });
  }
  aimCamera(e);
}

}  // namespace

std::vector<DriverCommandSpec> kitCommands() {
  return {{"kill", "kill INDEX", "deal lethal damage to enemy INDEX of the level's enemy list", 1, 1, kill},
          {"kill-all", "kill-all", "the same for every active enemy of the scene, in list order", 0, 0, killAll},
          {"die", "die", "the player dies", 0, 0, die},
          {"aim", "aim INDEX", "keep the player's camera on enemy INDEX while it lives", 1, 1, aim}};
}

}  // namespace vk
