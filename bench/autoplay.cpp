// Autoplay speed and memory: 100 levels played by the bot headless, as simulated seconds per
// wall second (target: at least 500), and resident memory at level 10 and at level 100 (target:
// at most 30 MB, and no growth per level between them).
#include "tools/autoplay/autoplay.h"

#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/game_names.h"

namespace {

void BM_Autoplay(benchmark::State& state, const char* ads, bool flaps) {
  vk::AutoplayOptions o;
  o.names = vk::varnokNames();
  o.sceneDirs = {std::filesystem::path(VARNOK_ASSETS) / "scenes"};
  o.levels = int(state.range(0));
  o.adsMode = ads;
  o.networkFlaps = flaps;
  double sim = 0, wall = 0;
  vk::AutoplaySummary last;
  for (auto _ : state) {
    o.seed = 42 + uint64_t(state.iterations());
    vk::AutoplayResult r = vk::runAutoplay(o);
    if (!r.ok) {
      state.SkipWithError(r.violation.c_str());
      return;
    }
    sim += r.summary.simSeconds;
    wall += r.summary.wallSeconds;
    last = r.summary;
  }
  state.counters["sim_s_per_wall_s"] = wall > 0 ? sim / wall : 0;
  state.counters["sim_s_per_level"] = sim / double(state.iterations()) / double(o.levels);
  state.counters["peak_rss_MB"] = double(last.peakRssKb) / 1024;
  if (last.rssKbAtLevel.size() >= 10) {
    long at10 = last.rssKbAtLevel[9], atEnd = last.rssKbAtLevel.back();
    state.counters["rss_level10_MB"] = double(at10) / 1024;
    state.counters["rss_last_MB"] = double(atEnd) / 1024;
    state.counters["growth_kB_per_level"] = double(atEnd - at10) / double(last.rssKbAtLevel.size() - 10);
  }
}

BENCHMARK_CAPTURE(BM_Autoplay, auto_ads, "auto", false)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Autoplay, manual_ads_flaps, "manual", true)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
