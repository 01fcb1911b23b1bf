// Timed calls with 100,000 pending: each call fired schedules one more (the "hold" model: the
// queue keeps its size), beside std::priority_queue holding the same entries. ns_per_call is one
// schedule plus one fire. Each TimerQueue run also times the reference itself and reports
// hand_ns, ref_hand_ns and ratio (ours / reference), so the ratio never depends on which
// benchmarks ran.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <vector>

#include "platform/engine/timer_queue.h"

namespace {

constexpr size_t kDelays = 1 << 16;

// Delays of 0 to 10 s on a 1 ms grid, so ties happen as they do with frame-quantised clocks.
const std::vector<double>& delays() {
  static const std::vector<double> d = [] {
    std::mt19937_64 rng(42);
    std::vector<double> v(kDelays);
    for (double& x : v) x = double(rng() % 10000) * 0.001;
    return v;
  }();
  return d;
}

struct RefEntry {
  double due;
  uint64_t seq, payload;
  bool operator>(const RefEntry& o) const { return due > o.due || (due == o.due && seq > o.seq); }
};

// Each step fires the earliest call and schedules one in its place; returns the calls fired.
struct RefQueue {
  std::priority_queue<RefEntry, std::vector<RefEntry>, std::greater<RefEntry>> q;
  uint64_t seq = 0, sink = 0;
  size_t i = 0;
  explicit RefQueue(size_t pending) {
    const auto& d = delays();
    for (size_t k = 0; k < pending; ++k) q.push({d[i++ % kDelays], seq++, k});
  }
  size_t step() {
    RefEntry top = q.top();
    q.pop();
    sink += top.payload;
    q.push({top.due + delays()[i++ % kDelays], seq++, i});
    return 1;
  }
};

// Each step fires every call due at the earliest time (ties included, as a frame would) and
// schedules one in place of each, from inside the callback as game code does.
struct OurQueue {
  vk::TimerQueue q;
  uint64_t sink = 0;
  size_t i = 0;
  explicit OurQueue(size_t pending) {
    const auto& d = delays();
    for (size_t k = 0; k < pending; ++k) q.push(d[i++ % kDelays], k);
  }
  size_t step() {
    const auto& d = delays();
    double now = q.nextDue();
    size_t fired = 0;
    q.popDue(now, [&](uint64_t p) {
      sink += p;
      ++fired;
      ++i;
      q.push(now + d[i % kDelays], i);
    });
    return fired;
  }
};

template <class Q>
double nsPerCall(Q& queue, size_t calls) {
  auto t0 = std::chrono::steady_clock::now();
  size_t done = 0;
  while (done < calls) done += queue.step();
  benchmark::DoNotOptimize(queue.sink);
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / double(done);
}

template <class Q>
void runSteps(benchmark::State& state, Q& queue) {
  size_t done = 0;
  for (auto _ : state) done += queue.step();
  benchmark::DoNotOptimize(queue.sink);
  state.SetItemsProcessed(int64_t(done));
  state.counters["ns_per_call"] =
      benchmark::Counter(double(done), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_PriorityQueue(benchmark::State& state) {
  RefQueue ref(size_t(state.range(0)));
  runSteps(state, ref);
}

void BM_TimerQueue(benchmark::State& state) {
  size_t pending = size_t(state.range(0));
  OurQueue ours(pending);
  runSteps(state, ours);
  // Both timed here by hand over the same number of calls, on warm queues of the same size.
  const size_t n = 2'000'000;
  OurQueue a(pending);
  RefQueue b(pending);
  nsPerCall(a, n / 4);
  nsPerCall(b, n / 4);
  double mine = nsPerCall(a, n), ref = nsPerCall(b, n);
  state.counters["hand_ns"] = mine;
  state.counters["ref_hand_ns"] = ref;
  state.counters["ratio"] = mine / ref;
}

BENCHMARK(BM_PriorityQueue)->Arg(100'000)->Arg(1'000);
BENCHMARK(BM_TimerQueue)->Arg(100'000)->Arg(1'000);

}  // namespace

BENCHMARK_MAIN();
