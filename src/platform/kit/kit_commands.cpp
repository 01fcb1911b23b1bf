// Driver commands of the character kit: `kill INDEX`, `kill-all` and `die`. They deal damage
// through the kit's own damage handling, so a scripted kill reports to the level controller
// exactly as a shot would.
#include <string>

#include "platform/driver/driver.h"
#include "platform/kit/enemy.h"
#include "platform/kit/fps_player.h"

namespace vk {

namespace {

// The live level controller's `enemies` list, through the registry: the kit knows the field by
// name only.
std::vector<GameObject*> listedEnemies(Engine& e) {
  FieldRef r = resolveFieldRef("GameManager.enemies");
  if (!r.field->size || !r.field->objectAt) throw ScriptError("GameManager.enemies is not a list of objects");
  std::vector<GameObject*> out;
  size_t n = r.field->size(r.component);
  for (size_t i = 0; i < n; ++i) out.push_back(e.object(r.field->objectAt(r.component, i)));
  return out;
}

void kill(DriverContext& ctx, const std::vector<Word>& w) {
  if (w.size() != 2) throw ScriptError("usage: kill INDEX");
  char* end = nullptr;
  long i = std::strtol(w[1].text.c_str(), &end, 10);
  if (w[1].text.empty() || *end || i < 0) throw ScriptError("kill needs an enemy index >= 0, got \"" + w[1].text + "\"");
  auto list = listedEnemies(ctx.engine);
  if (size_t(i) >= list.size())
    throw ScriptError("enemy " + std::to_string(i) + " is beyond GameManager.enemies (" + std::to_string(list.size()) + " entries)");
  GameObject* o = list[size_t(i)];
  if (!o) throw ScriptError("GameManager.enemies[" + std::to_string(i) + "] refers to no object");
  EnemyCharacter* enemy = o->findComponent<EnemyCharacter>();
  if (!enemy) throw ScriptError(o->path() + " has no EnemyCharacter");
  ctx.engine.runHandler("kill", [&] { enemy->kill(); });
}

void killAll(DriverContext& ctx, const std::vector<Word>& w) {
  if (w.size() != 1) throw ScriptError("usage: kill-all");
  std::vector<ComponentId> targets;
  for (GameObject* o : listedEnemies(ctx.engine))
    if (o && o->activeInHierarchy())
      if (EnemyCharacter* enemy = o->findComponent<EnemyCharacter>()) targets.push_back(enemy->id());
  for (ComponentId id : targets)
    if (auto* enemy = static_cast<EnemyCharacter*>(ctx.engine.component(id)))
      ctx.engine.runHandler("kill-all", [&] { enemy->kill(); });
}

void die(DriverContext& ctx, const std::vector<Word>& w) {
  if (w.size() != 1) throw ScriptError("usage: die");
  FpsPlayer* p = FpsPlayer::instance.get();
  if (!p) throw ScriptError("die: there is no live player (FpsPlayer)");
  ctx.engine.runHandler("die", [&] { p->die(); });
}

const bool registered = [] {
  registerDriverCommand("kill", kill);
  registerDriverCommand("kill-all", killAll);
  registerDriverCommand("die", die);
  return true;
}();

}  // namespace
}  // namespace vk
