// What the ad network costs the frame: an idle pump, and one event's round trip through the
// network thread and the hand-off queue to its handler.
#include <benchmark/benchmark.h>

#include "platform/ads/ad_network.h"

namespace {

void BM_PumpIdle(benchmark::State& state) {
  vk::AdNetwork net({}, vk::AdMode::Manual);
  double now = 0;
  for (auto _ : state) net.pump(now += 1.0 / 60);
}
BENCHMARK(BM_PumpIdle);

// A scripted event: raised on the network thread, queued, drained and handled on this thread.
void BM_EventRoundTrip(benchmark::State& state) {
  vk::AdNetwork net({}, vk::AdMode::Manual);
  int handled = 0;
  for (auto _ : state) {
    state.PauseTiming();
    vk::Interstitial ad = net.createInterstitial("unit");
    net.attach(ad, vk::AdEvent::Loaded, [&](const vk::AdEventArgs&) { ++handled; });
    net.load(ad, {});
    state.ResumeTiming();
    benchmark::DoNotOptimize(net.report(vk::AdKind::Interstitial, vk::AdEvent::Loaded));
  }
  state.counters["handled"] = handled;
}
BENCHMARK(BM_EventRoundTrip);

}  // namespace

BENCHMARK_MAIN();
