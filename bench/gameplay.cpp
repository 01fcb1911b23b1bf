// The gameplay scene headless: one frame with every listed enemy active (target at most 20 µs),
// and a whole level from scene start to the completion panel with every enemy killed at 1 s
// (target at most 30 ms of wall time, over 150 times faster than the 5 s it lasts in game time).
#include <benchmark/benchmark.h>

#include <memory>

#include "flow/GameManager.h"
#include "platform/engine/engine_core.h"
#include "platform/fps_kit/enemy.h"
#include "platform/fps_kit/fps_player.h"
#include "platform/services/services.h"
#include "platform/tactical_ai/soldier.h"

namespace {

vk::EngineOptions options() {
  vk::EngineOptions o;
  o.sceneDirs = {VARNOK_ASSETS "/scenes"};
  o.seed = 2;
  return o;
}

void GameplayFrameAllEnemies(benchmark::State& state) {
  vk::Engine engine(options());
  vk::installServices(engine);
  if (!engine.startScene("GamePlay").empty()) return state.SkipWithError("no gameplay scene");
  engine.runFrame();
  for (vk::ObjRef e : GameManager::instance->enemies) e->setActive(true);
  vk::FpsPlayer::instance->hitPoints = 1e30f;  // the player outlives the run, so every frame is a playing frame
  engine.runFrame();
  for (auto _ : state) engine.runFrame();
}
BENCHMARK(GameplayFrameAllEnemies)->Unit(benchmark::kMicrosecond);

void GameplayWholeLevel(benchmark::State& state) {
  for (auto _ : state) {
    vk::Engine engine(options());
    vk::installServices(engine);
    if (!engine.startScene("GamePlay").empty()) return state.SkipWithError("no gameplay scene");
    GameManager* gm = nullptr;
    while (engine.realTime() < 1.0) engine.runFrame();
    gm = GameManager::instance.get();
    for (vk::ObjRef o : gm->enemies)
      if (o && o->activeInHierarchy()) {
        if (auto* e = o->findComponent<vk::EnemyCharacter>()) e->kill();
        if (auto* s = o->findComponent<vk::Soldier>()) s->kill();
      }
    int guard = 0;
    while (!gm->levelCompleteMenu->activeSelf() && ++guard < 100000) engine.runFrame();
    if (!gm->levelCompleteMenu->activeSelf()) return state.SkipWithError("the level never completed");
    state.counters["game_seconds"] = engine.gameTime();
  }
}
BENCHMARK(GameplayWholeLevel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
