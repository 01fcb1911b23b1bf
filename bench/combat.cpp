// The combat components' cost in one gameplay frame: the auto-fire and look rays, and five
// tactical soldiers' behaviours (target: at most 10 µs a frame in all). The soldiers look for the
// player on every call (reaction time 0), the worst case of their sight rays; in play they look
// once per 0.1 s. The whole-frame figure puts it beside the rest of the scene.
#include <benchmark/benchmark.h>

#include <vector>

#include "combat/AutoShoot.h"
#include "combat/Detector.h"
#include "combat/DynamicCoverSwitch.h"
#include "flow/GameManager.h"
#include "platform/engine/engine_core.h"
#include "platform/fps_kit/enemy.h"
#include "platform/fps_kit/fps_player.h"
#include "platform/services/services.h"
#include "platform/tactical_ai/soldier.h"
#include "platform/tactical_ai/soldier_gun.h"

namespace {

vk::EngineOptions options() {
  vk::EngineOptions o;
  o.sceneDirs = {VARNOK_ASSETS "/scenes"};
  o.seed = 2;
  return o;
}

struct Combat {
  AutoShoot* autoShoot = nullptr;
  Detector* detector = nullptr;
  std::vector<vk::Soldier*> soldiers;
};

// The gameplay scene with its two soldiers active, the three kit enemies swapped for soldiers
// in their places, and the player looking at the radio (a tagged object) so both rays hit.
bool setUp(vk::Engine& engine, Combat& c) {
  if (!engine.startScene("GamePlay").empty()) return false;
  engine.runFrame();
  vk::FpsPlayer::instance->hitPoints = 1e30f;
  GameManager& gm = *GameManager::instance;
  for (size_t i = 0; i < gm.enemies.size(); ++i) {
    vk::GameObject& e = *gm.enemies[i];
    if (e.findComponent<vk::EnemyCharacter>()) {
      e.setActive(false);
      vk::ObjRef o = vk::createObject("Bench Soldier");
      o->setLayer(13);
      o->transform().setPosition(e.transform().position());
      o->transform().setRotation(e.transform().rotation());
      o->addComponent<vk::Soldier>();
      o->addComponent<vk::SoldierGun>();
    } else {
      e.setActive(true);
    }
  }
  engine.runFrame();
  engine.forEachObject([&](vk::GameObject& o) {
    if (!o.activeInHierarchy()) return;
    if (auto* s = o.findComponent<vk::Soldier>()) {
      s->reactionTime = 0;
      c.soldiers.push_back(s);
    }
  });
  c.autoShoot = AutoShoot::Instance();
  c.detector = vk::findFirstComponent<Detector>();
  vk::GameObject& player = vk::FpsPlayer::instance->gameObject();
  player.transform().setPosition({0, 0, -12});
  player.transform().setEulerAngles({0, -16.7f, 0});
  engine.runFrame();
  return c.autoShoot && c.detector && c.soldiers.size() == 5 && c.detector->CurrentHitObject == "Radio";
}

void CombatComponentsPerFrame(benchmark::State& state) {
  vk::Engine engine(options());
  vk::installServices(engine);
  Combat c;
  if (!setUp(engine, c)) return state.SkipWithError("gameplay scene not as expected");
  for (auto _ : state) {
    c.autoShoot->onLateUpdate();
    c.detector->onLateUpdate();
    for (vk::Soldier* s : c.soldiers) s->onUpdate();
  }
}
BENCHMARK(CombatComponentsPerFrame)->Unit(benchmark::kMicrosecond);

void CombatRaysOnly(benchmark::State& state) {
  vk::Engine engine(options());
  vk::installServices(engine);
  Combat c;
  if (!setUp(engine, c)) return state.SkipWithError("gameplay scene not as expected");
  for (auto _ : state) {
    c.autoShoot->onLateUpdate();
    c.detector->onLateUpdate();
  }
}
BENCHMARK(CombatRaysOnly)->Unit(benchmark::kMicrosecond);

void GameplayFrameWithFiveSoldiers(benchmark::State& state) {
  vk::Engine engine(options());
  vk::installServices(engine);
  Combat c;
  if (!setUp(engine, c)) return state.SkipWithError("gameplay scene not as expected");
  for (vk::Soldier* s : c.soldiers) s->reactionTime = 0.1f;  // as in play
  for (auto _ : state) engine.runFrame();
}
BENCHMARK(GameplayFrameWithFiveSoldiers)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
