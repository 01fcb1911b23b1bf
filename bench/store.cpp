// The progress store's costs: a read from memory, and a durable write beside the physical limit
// of a durable write, one fdatasync of a file in the same directory.
//
// Runs in $VARNOK_BENCH_DIR, else ./bench-store-data (keep it on the file system the game's data
// directory lives on: a tmpfs makes every sync free and the ratio meaningless).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/store/pref_store.h"

namespace fs = std::filesystem;

namespace {

// A fresh data directory for one benchmark, removed when it ends.
struct BenchDir {
  fs::path path;
  BenchDir() {
    const char* env = std::getenv("VARNOK_BENCH_DIR");
    path = env && *env ? fs::path(env) : fs::current_path() / "bench-store-data";
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~BenchDir() { fs::remove_all(path); }
  operator const fs::path&() const { return path; }
};

// The keys a real installation holds.
const std::vector<std::string>& gameKeys() {
  static const std::vector<std::string> keys = {
      "LevelPlayed", "LevelPosition", "coin_collect", "CurrentPlayer", "GunAdCount", "Sound",   "levelNumber",
      "LoadedLevel", "Player1",       "Player2",      "Player3",       "Player4",    "Player5", "Player6"};
  return keys;
}

void BM_StoreRead(benchmark::State& state) {
  BenchDir dir;
  auto store = vk::PrefStore::open(dir, nullptr);
  for (size_t i = 0; i < gameKeys().size(); ++i) store->set(gameKeys()[i], int32_t(i));
  std::vector<std::string_view> keys(gameKeys().begin(), gameKeys().end());
  size_t i = 0;
  int64_t sum = 0;
  for (auto _ : state) {
    sum += store->get(keys[i]);
    if (++i == keys.size()) i = 0;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_StoreRead);

void BM_StoreReadAbsent(benchmark::State& state) {
  BenchDir dir;
  auto store = vk::PrefStore::open(dir, nullptr);
  for (size_t i = 0; i < gameKeys().size(); ++i) store->set(gameKeys()[i], int32_t(i));
  for (auto _ : state) benchmark::DoNotOptimize(store->get("Player7"));
}
BENCHMARK(BM_StoreReadAbsent);

// A start: integrity check, load and a fresh backup (two syncs) of a real-sized table.
void BM_StoreOpen(benchmark::State& state) {
  BenchDir dir;
  {
    auto store = vk::PrefStore::open(dir, nullptr);
    for (size_t i = 0; i < gameKeys().size(); ++i) store->set(gameKeys()[i], int32_t(i));
  }
  for (auto _ : state) benchmark::DoNotOptimize(vk::PrefStore::open(dir, nullptr));
}
BENCHMARK(BM_StoreOpen)->Unit(benchmark::kMicrosecond);

// Each iteration makes one durable store write and one pwrite + fdatasync of a page of a plain
// file beside it, timing both; interleaving them gives both the same disk conditions.
void BM_DurableWriteVsFdatasync(benchmark::State& state) {
  BenchDir dir;
  auto store = vk::PrefStore::open(dir, nullptr);
  for (const auto& k : gameKeys()) store->set(k, 0);
  int fd = ::open((dir.path / "reference").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  char page[4096] = {};
  for (int i = 0; i < 16; ++i) (void)!::pwrite(fd, page, sizeof page, i * 4096);
  ::fsync(fd);

  using Clock = std::chrono::steady_clock;
  Clock::duration inWrite{}, inSync{};
  int32_t coins = 0;
  int n = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    store->set("coin_collect", coins += 500);
    auto t1 = Clock::now();
    page[0] = char(n);
    (void)!::pwrite(fd, page, sizeof page, (n++ % 16) * 4096);
    ::fdatasync(fd);
    auto t2 = Clock::now();
    inWrite += t1 - t0;
    inSync += t2 - t1;
  }
  ::close(fd);
  double w = std::chrono::duration<double, std::micro>(inWrite).count() / n;
  double s = std::chrono::duration<double, std::micro>(inSync).count() / n;
  state.counters["write_us"] = w;
  state.counters["fdatasync_us"] = s;
  state.counters["ratio"] = w / s;
}
BENCHMARK(BM_DurableWriteVsFdatasync)->Unit(benchmark::kMicrosecond);

// What a frame pays for the backups of a session. Idle: the tick of every frame with nothing due.
void BM_BackupTickIdle(benchmark::State& state) {
  BenchDir dir;
  auto store = vk::PrefStore::open(dir, nullptr);
  store->set("coin_collect", 1);
  double now = 0;
  for (auto _ : state) store->tick(now += 1.0 / 60);  // due only every 30 s: a handful of hand-offs
  store->waitForBackup();
}
BENCHMARK(BM_BackupTickIdle);

// Due: the tick that hands a copy to the worker thread. The copy itself (copy_us: snapshot,
// check, sync, rename) runs on the worker, off the frame; it is waited for outside the timing.
void BM_BackupHandOff(benchmark::State& state) {
  BenchDir dir;
  auto store = vk::PrefStore::open(dir, nullptr);
  for (size_t i = 0; i < gameKeys().size(); ++i) store->set(gameKeys()[i], int32_t(i));
  double now = 0;
  store->tick(now);
  using Clock = std::chrono::steady_clock;
  Clock::duration copying{};
  int32_t coins = 0;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    store->set("coin_collect", coins += 500);
    now += vk::PrefStore::kBackupEverySeconds;
    state.ResumeTiming();
    store->tick(now);
    state.PauseTiming();
    auto t0 = Clock::now();
    store->waitForBackup();
    copying += Clock::now() - t0;
    ++n;
    state.ResumeTiming();
  }
  state.counters["copy_us"] = std::chrono::duration<double, std::micro>(copying).count() / n;
}
BENCHMARK(BM_BackupHandOff)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace

BENCHMARK_MAIN();
