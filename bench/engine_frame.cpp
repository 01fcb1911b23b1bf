// One frame of 10,000 components that each have an every-frame call-back, beside the two
// references the engine is measured against: a loop of virtual calls on as many heap objects,
// and a plain loop over a contiguous array. Also the cost of an idle headless frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/engine/engine_core.h"
#include "platform/services/services.h"

namespace {

class Spinner : public vk::Component {
 public:
  float angle = 0;
  void onUpdate() { angle += 0.5f; }
};
VK_REGISTER_COMPONENT(Spinner)

constexpr int kCount = 10000;

struct Base {
  virtual ~Base() = default;
  virtual void update() = 0;
};
struct Derived final : Base {
  float angle = 0;
  void update() override { angle += 0.5f; }
};

void EngineFrame10k(benchmark::State& state) {
  vk::Engine engine({});
  vk::installServices(engine);
  for (int i = 0; i < kCount; ++i) vk::addComponent<Spinner>(*vk::createObject("spinner"));
  engine.runFrame();  // starts
  for (auto _ : state) engine.runFrame();
  // Seconds per call-back (shown with an SI prefix: 1.2n is 1.2 ns).
  state.counters["per_callback"] =
      benchmark::Counter(kCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(EngineFrame10k)->Unit(benchmark::kMicrosecond);

// Tearing down an engine whose scene has N top-level objects (each with one component), the
// cost a scene change or a quit pays. Linear: N times as many objects take about N times as long.
void TeardownRoots(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto engine = std::make_unique<vk::Engine>(vk::EngineOptions{});
    for (int64_t i = 0; i < state.range(0); ++i) vk::addComponent<Spinner>(*vk::createObject("root"));
    state.ResumeTiming();
    engine.reset();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(TeardownRoots)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond)->Complexity();

void VirtualCallsOnHeapObjects10k(benchmark::State& state) {
  std::vector<std::unique_ptr<Base>> objs;
  for (int i = 0; i < kCount; ++i) objs.push_back(std::make_unique<Derived>());
  for (auto _ : state) {
    for (auto& o : objs) o->update();
    benchmark::ClobberMemory();
  }
  state.counters["per_callback"] =
      benchmark::Counter(kCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(VirtualCallsOnHeapObjects10k)->Unit(benchmark::kMicrosecond);

void ContiguousArray10k(benchmark::State& state) {
  std::vector<float> angles(kCount);
  for (auto _ : state) {
    for (float& a : angles) a += 0.5f;
    benchmark::ClobberMemory();
  }
  state.counters["per_callback"] =
      benchmark::Counter(kCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(ContiguousArray10k)->Unit(benchmark::kMicrosecond);

// The three side by side in alternating batches, so that machine load hits them alike; the
// counters are the engine's time per call-back over each reference's.
void EngineFramePaired(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  vk::Engine engine({});
  vk::installServices(engine);
  for (int i = 0; i < kCount; ++i) vk::addComponent<Spinner>(*vk::createObject("spinner"));
  engine.runFrame();
  std::vector<std::unique_ptr<Base>> objs;
  for (int i = 0; i < kCount; ++i) objs.push_back(std::make_unique<Derived>());
  std::vector<float> angles(kCount);
  double tEngine = 0, tVirtual = 0, tArray = 0;
  auto time = [](auto&& fn) {
    auto t0 = Clock::now();
    fn();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  for (auto _ : state) {
    tEngine += time([&] { engine.runFrame(); });
    tVirtual += time([&] {
      for (auto& o : objs) o->update();
      benchmark::ClobberMemory();
    });
    tArray += time([&] {
      for (float& a : angles) a += 0.5f;
      benchmark::ClobberMemory();
    });
  }
  state.counters["ns_per_callback"] = tEngine / double(state.iterations()) / kCount * 1e9;
  state.counters["ratio_to_virtual"] = tEngine / tVirtual;
  state.counters["ratio_to_array"] = tEngine / tArray;
}
BENCHMARK(EngineFramePaired)->Unit(benchmark::kMicrosecond);

void IdleHeadlessFrame(benchmark::State& state) {
  vk::EngineOptions o;
  o.sceneDirs = {VARNOK_ASSETS "/scenes"};
  vk::Engine engine(o);
  vk::installServices(engine);
  engine.startScene("MainMenu");
  engine.runFrame();
  for (auto _ : state) engine.runFrame();
}
BENCHMARK(IdleHeadlessFrame)->Unit(benchmark::kNanosecond);

// The same with the durable store in a data directory: its tick at every hand-off (backups of
// the session's writes are handed to a worker thread, at most one each 30 s).
void IdleHeadlessFrameWithStore(benchmark::State& state) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "varnok-bench-frame-store";
  std::filesystem::remove_all(dir);
  {
    vk::EngineOptions o;
    o.sceneDirs = {VARNOK_ASSETS "/scenes"};
    o.dataDir = dir;
    vk::Engine engine(o);
    vk::installServices(engine);
    engine.startScene("MainMenu");
    engine.runFrame();
    for (auto _ : state) engine.runFrame();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(IdleHeadlessFrameWithStore)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
