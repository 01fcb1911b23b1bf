// Frame cost of the window build: the engine's frame plus drawing it at 1280 x 720 and waiting
// for the GPU (Mesa's software renderer under Xvfb on CI machines), on the real gameplay scene,
// on the same with all five soldiers and enemies shown and animated, and on a busier one (300
// shapes, 40 labelled buttons); then the gameplay scene's load in a window (the scene and every
// model it names, on a renderer that has none yet) and the process's peak resident memory.
// Needs a display; without one each benchmark reports an error instead of a figure.
#include <benchmark/benchmark.h>

#if VARNOK_HAS_WINDOW
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include "host/headless/driver.h"
#include "host/window/font.h"
#include "host/window/model_library.h"
#include "host/window/png.h"
#include "host/window/renderer.h"
#include "host/window/scene_view.h"
#include "host/window/window.h"
#include "platform/engine/engine_core.h"
#include "platform/fps_kit/enemy.h"
#include "platform/fps_kit/fps_player.h"
#include "platform/fps_kit/player_input.h"
#include "platform/fps_kit/weapon.h"
#include "platform/media/effects.h"
#include "platform/media/shape_renderer.h"
#include "platform/services/services.h"
#include "platform/tactical_ai/soldier.h"
#include "platform/tactical_ai/soldier_gun.h"
#include "platform/ui/ui.h"

namespace {

struct Gpu {
  std::unique_ptr<vk::Window> window;
  std::unique_ptr<vk::Renderer> renderer;
  std::string error;
  Gpu() {
    if (!vk::Window::displayAvailable()) {
      error = "no display";
      return;
    }
    vk::WindowConfig cfg;
    cfg.hidden = true;
    cfg.vsync = false;
    window = vk::Window::open(cfg, error);
    if (!window) return;
    std::string tried;
    auto path = vk::findFont(tried);
    renderer = vk::Renderer::create(window->isGles(), path ? vk::Font::load(*path, error) : nullptr, error);
    if (renderer) renderer->setWindowSize(window->width(), window->height());  // drawn as the game draws
  }
};

Gpu& gpu() {
  static Gpu g;
  return g;
}

void addClutter() {
  for (int i = 0; i < 300; ++i) {
    vk::ObjRef o = vk::createObject("crate");
    o->transform().localPosition = {float(i % 20) - 10, float(i / 100), 5.0f + float(i % 15)};
    auto& s = vk::addComponent<vk::ShapeRenderer>(*o);
    s.shape = vk::PrimitiveShape(i % 4 == 3 ? 0 : i % 4);
    s.color = {0.2f + 0.002f * float(i), 0.5f, 0.3f};
  }
  vk::ObjRef canvas = vk::createObject("Bench Canvas");
  vk::addComponent<vk::Canvas>(*canvas);
  for (int i = 0; i < 40; ++i) {
    vk::ObjRef b = vk::createObject("button");
    b->transform().setParent(&canvas->transform());
    auto& r = vk::addComponent<vk::UiRect>(*b);
    r.x = float(20 + (i % 8) * 155);
    r.y = float(20 + (i / 8) * 70);
    r.width = 140;
    r.height = 60;
    vk::addComponent<vk::Image>(*b).color = {0.9f, 0.8f, 0.2f};
    vk::addComponent<vk::Button>(*b);
    vk::addComponent<vk::Text>(*b).text = "Level " + std::to_string(i + 1);
  }
}

// The calling thread's CPU time: the engine, the scene walk and the driver's work on this
// thread (vertex shading and binning under the software renderer), without its raster threads.
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double peakResidentMb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
  return 0;
}

void showEnemies() {
  for (int i = 1; i <= 5; ++i)
    if (vk::GameObject* e = vk::objectAtPath("Enemies/Enemy " + std::to_string(i))) e->setActive(true);
}

template <class T, class F>
void forEach(F f) {
  vk::Engine& e = vk::Engine::current();
  e.forEachObject([&](vk::GameObject& o) {
    for (vk::ComponentId id : o.components())
      if (auto* c = dynamic_cast<T*>(e.component(id))) f(*c);
  });
}

// A fire fight with every combat effect on screen: the five enemies shown, all seeing the player
// and firing at it three times a second, the player holding the trigger on the first enemy (muzzle
// flash, tracers, impacts, hit markers), hurt and low on health, in slow motion. Nobody dies.
void startFireFight() {
  showEnemies();
  forEach<vk::EnemyCharacter>([](vk::EnemyCharacter& e) {
    e.hitPoints = 1e9f;
    e.sightRange = 100;
    e.fieldOfView = 360;
    e.fireInterval = 0.3f;
    e.accuracy = 0.5f;
  });
  forEach<vk::Soldier>([](vk::Soldier& s) {
    s.hitPoints = 1e9f;
    s.sightRange = 100;
    s.alerted = true;
  });
  forEach<vk::SoldierGun>([](vk::SoldierGun& g) {
    g.fireInterval = 0.3f;
    g.accuracy = 0.5f;
  });
  forEach<vk::Weapon>([](vk::Weapon& w) { w.magazine = w.ammo = 1000000; });
  if (vk::FpsPlayer* p = vk::FpsPlayer::instance.get()) {
    p->maxHitPoints = 1e9f;
    p->hitPoints = 1e8f;
    p->transform().setEulerAngles({0, -15.3f, 0});  // onto the first enemy's head
  }
  vk::setTimeScale(0.6f);
}

void frames(benchmark::State& state, bool clutter, bool enemies = false, bool fight = false) {
  Gpu& g = gpu();
  if (!g.renderer) {
    state.SkipWithError(g.error.c_str());
    return;
  }
  vk::EngineOptions o;
  o.sceneDirs = {VARNOK_ASSETS "/scenes"};
  o.headless = false;
  vk::Engine engine(o);
  vk::installServices(engine);
  std::string err = engine.startScene("GamePlay");
  if (!err.empty()) {
    state.SkipWithError(err.c_str());
    return;
  }
  if (clutter) addClutter();
  if (enemies) showEnemies();
  if (fight) startFireFight();
  // Drawn frames to warm up: the first reads the scene's models, and the software renderer
  // compiles its shaders for each new state as it first meets it.
  for (int i = 0; i < 10; ++i) {
    if (fight) vk::playerInput().fire = true;
    engine.runFrame();
    vk::drawScene(engine, *g.renderer, 1280, 720, {});
    g.renderer->finish();
  }
  double effects = 0;
  double mainCpu = 0, engineMs = 0, drawMs = 0, waitMs = 0;
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  // Under `valgrind --tool=callgrind --instr-atstart=no` only the timed frames are counted, on
  // every thread (the software renderer's raster threads too).
  CALLGRIND_START_INSTRUMENTATION;
  for (auto _ : state) {
    double cpu0 = threadCpuSeconds();
    if (fight) vk::playerInput().fire = true;
    auto t0 = Clock::now();
    engine.runFrame();
    auto t1 = Clock::now();
    if (const vk::EffectLog* log = vk::effectLog()) effects += double(log->events().size());
    vk::drawScene(engine, *g.renderer, 1280, 720, {});
    auto t2 = Clock::now();
    g.renderer->finish();
    auto t3 = Clock::now();
    mainCpu += threadCpuSeconds() - cpu0;
    engineMs += ms(t1 - t0);
    drawMs += ms(t2 - t1);
    waitMs += ms(t3 - t2);
  }
  CALLGRIND_STOP_INSTRUMENTATION;
  // VARNOK_BENCH_SHOTS=DIR keeps the last timed frame as DIR/<frame>.png, to compare what a
  // change to the renderer does to the picture.
  if (const char* dir = std::getenv("VARNOK_BENCH_SHOTS")) {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    std::string error;
    if (g.renderer->readPixels(px, w, h))
      vk::writePng(std::string(dir) + "/" +
                       (fight     ? "fire_fight"
                        : enemies ? "five_soldiers"
                        : clutter ? "busy"
                                  : "gameplay") +
                       ".png",
                   w, h, px.data(), error);
  }
  const vk::FrameStats& s = g.renderer->stats();
  double frames = double(std::max<int64_t>(1, state.iterations()));
  state.counters["draw_calls"] = s.drawCalls;
  state.counters["shapes"] = s.shapes;
  state.counters["model_parts"] = s.models;
  state.counters["shadow_casters"] = s.shadowCasters;
  state.counters["cached_casters"] = s.cachedCasters;
  state.counters["restored_texels"] = s.restoredTexels;
  state.counters["triangles"] = s.triangles;
  state.counters["main_cpu_ms"] = 1000 * mainCpu / frames;
  // Wall time by stage: the engine's frame, the scene handed to the renderer (with the software
  // renderer's vertex work on this thread), and the wait for its raster threads to finish.
  state.counters["engine_ms"] = engineMs / frames;
  state.counters["draw_ms"] = drawMs / frames;
  state.counters["wait_ms"] = waitMs / frames;
  state.counters["peak_MB"] = peakResidentMb();
  if (fight) state.counters["live_effects"] = effects / frames;
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void GameplayFrame1280x720(benchmark::State& state) { frames(state, false); }
void GameplayFiveSoldiers1280x720(benchmark::State& state) { frames(state, false, true); }
void GameplayFireFight1280x720(benchmark::State& state) { frames(state, false, true, true); }

// The gameplay scene's start in a window: building the scene, then its first frame, which reads
// every model the scene names (the renderer is new each time, so nothing is cached yet).
void GameplaySceneLoad(benchmark::State& state) {
  Gpu& g = gpu();
  if (!g.renderer) {
    state.SkipWithError(g.error.c_str());
    return;
  }
  double models = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string error;
    auto r = vk::Renderer::create(g.window->isGles(), nullptr, error);
    if (r) r->setWindowSize(g.window->width(), g.window->height());
    vk::EngineOptions o;
    o.sceneDirs = {VARNOK_ASSETS "/scenes"};
    o.headless = false;
    auto engine = std::make_unique<vk::Engine>(o);
    state.ResumeTiming();
    std::string err = engine->startScene("GamePlay");
    vk::drawScene(*engine, *r, 1280, 720, {});
    r->finish();
    state.PauseTiming();
    if (!err.empty()) state.SkipWithError(err.c_str());
    models = double(r->models().loadedCount());
    engine.reset();
    r.reset();
    state.ResumeTiming();
  }
  state.counters["models"] = models;
  state.counters["peak_MB"] = peakResidentMb();
}
void BusyFrame1280x720(benchmark::State& state) { frames(state, true); }
// Wall time is the figure; the CPU column is the whole process's, the software renderer's
// raster threads included (main_cpu_ms is the calling thread's share).
BENCHMARK(GameplayFrame1280x720)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(GameplayFiveSoldiers1280x720)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(GameplayFireFight1280x720)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(GameplaySceneLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BusyFrame1280x720)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace
#endif

BENCHMARK_MAIN();
