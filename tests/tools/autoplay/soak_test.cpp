// The soak: the bot plays 1,000 levels across seeds, ad modes and network flaps with every
// invariant checked after every step, and the same seed must give the same trace. A longer soak:
// VARNOK_SOAK_LEVELS=N (levels in all, spread the same way).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/game_names.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"
#include "tools/autoplay/autoplay.h"

namespace {

vk::AutoplayOptions options(uint64_t seed, const char* ads, bool flaps, int levels) {
  vk::AutoplayOptions o;
  o.names = vk::varnokNames();
  o.sceneDirs = {std::filesystem::path(VARNOK_ASSETS) / "scenes"};
  o.seed = seed;
  o.adsMode = ads;
  o.networkFlaps = flaps;
  o.levels = levels;
  return o;
}

TEST(AutoplaySoak, ThousandLevelsKeepEveryInvariant) {
  int total = 1000;
  if (const char* n = std::getenv("VARNOK_SOAK_LEVELS"); n && std::atoi(n) > 0) total = std::atoi(n);
  const char* modes[] = {"auto", "none", "manual"};
  constexpr int kSessions = 12;
  vk::Tally all;
  int played = 0;
  for (int s = 0; s < kSessions; ++s) {
    int levels = total / kSessions + (s < total % kSessions ? 1 : 0);
    auto o = options(uint64_t(1000 + s), modes[s % 3], s % 2 == 1, levels);
    vk::AutoplayResult r = vk::runAutoplay(o);
    ASSERT_TRUE(r.ok) << r.violation;
    const vk::Tally& t = r.summary.tally;
    played += t.levelsEnded;
    all.levelsCompleted += t.levelsCompleted;
    all.levelsFailed += t.levelsFailed;
    all.levelsSkipped += t.levelsSkipped;
    all.gunsBought += t.gunsBought;
    for (size_t k = 0; k < all.rewardsPaid.size(); ++k) all.rewardsPaid[k] += t.rewardsPaid[k];
  }
  EXPECT_GE(played, total);
  // A bot that stopped doing one of these would soak nothing there.
  EXPECT_GT(all.levelsCompleted, 0);
  EXPECT_GT(all.levelsFailed, 0);
  EXPECT_GT(all.levelsSkipped, 0);
  EXPECT_GT(all.gunsBought, 0);
  for (size_t k = 0; k < all.rewardsPaid.size(); ++k)
    EXPECT_GT(all.rewardsPaid[k], 0) << "no " << vk::rewardName(vk::Reward(k)) << " reward was ever paid";
}

TEST(AutoplaySoak, SameSeedSameTraceStepByStep) {
  for (const char* ads : {"auto", "manual"}) {
    auto o = options(77, ads, true, 30);
    o.replayCheck = true;
    vk::AutoplayResult r = vk::runAutoplay(o);
    EXPECT_TRUE(r.ok) << r.violation;
  }
}

// Named for the sanitizer CI, which runs the threaded tests under ThreadSanitizer: whole sessions
// drive the ad network's own thread and the hand-off to the main thread in every mode.
TEST(AutoplaySoak, AdNetworkThreadThroughWholeSessions) {
  for (const char* ads : {"auto", "manual"}) {
    vk::AutoplayResult r = vk::runAutoplay(options(31, ads, true, 15));
    EXPECT_TRUE(r.ok) << r.violation;
    EXPECT_GT(r.summary.tally.credits, 0) << ads;
  }
}

TEST(AutoplaySoak, ADifferentSeedPlaysDifferently) {
  auto a = vk::runAutoplay(options(5, "auto", false, 5));
  auto b = vk::runAutoplay(options(6, "auto", false, 5));
  ASSERT_TRUE(a.ok && b.ok) << a.violation << b.violation;
  EXPECT_NE(a.summary.tally.digest, b.summary.tally.digest);
}

// The command line: the summary table on standard output, the exit codes, and the headless demo
// that `varnok` plays when there is no display.
using vktest::RunResult;

RunResult varnok(const std::string& args, const vktest::RunOptions& options = {}) {
  return vktest::runBinary(vktest::words(args), options);
}

// The value column of a summary row.
std::string rowValue(const std::string& out, const std::string& row) {
  size_t at = out.find("  " + row + " ");
  if (at == std::string::npos) return "";
  size_t end = out.find('\n', at);
  std::string line = out.substr(at + 2 + row.size(), end - at - 2 - row.size());
  size_t b = line.find_first_not_of(' ');
  return b == std::string::npos ? "" : line.substr(b);
}

TEST(AutoplayCommand, PlaysAndSummarises) {
  RunResult r = varnok("autoplay --levels 2 --seed 9 --ads manual --network-flaps");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(rowValue(r.out, "levels played to their end"), "2") << r.out;
  for (const char* row : {"autoplay: seed 9, ads manual, network flaps on, 2 levels", "levels completed",
                          "coins earned", "adverts shown: small-banner", "rewards paid: double coins",
                          "analytics: LevelStart", "wall time (s)", "simulated time (s)"})
    EXPECT_NE(r.out.find(row), std::string::npos) << row << "\n" << r.out;
  EXPECT_NE(r.err.find("2/2 levels"), std::string::npos) << r.err;  // the progress bar
}

TEST(AutoplayCommand, BadOptionsAreUsageErrors) {
  for (const char* args : {"autoplay --levels 0", "autoplay --levels x", "autoplay --ads sometimes",
                           "autoplay --seed -1", "autoplay --fly"}) {
    RunResult r = varnok(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.err.find("usage"), std::string::npos) << args << ": " << r.err;
  }
}

// A stored table that already breaks an invariant stops the run at once, and the report says
// where: the step, the seed, the trace tail.
TEST(AutoplayCommand, ABrokenInvariantStopsTheRunWithStepSeedAndTail) {
  vktest::TempDir data;
  ASSERT_EQ(vktest::runScript("pref GunAdCount 3\n", {}, data.path).status, 0);
  RunResult r = vktest::runBinary(
      {"autoplay", "--levels", "1", "--seed", "5", "--no-progress", "--data-dir", data.path.string()});
  EXPECT_EQ(r.status, 1) << r.err;
  for (const char* part :
       {"the stored GunAdCount exceeds 2", "at step 1,", "seed 5, ads auto", "trace tail:", "0.000 run seed=5"})
    EXPECT_NE(r.err.find(part), std::string::npos) << part << "\n" << r.err;
}

TEST(AutoplayCommand, NoDisplayPlaysAShortDemo) {
  vktest::RunOptions headless;
  headless.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
  RunResult r = varnok("--seed 4", headless);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("3 levels"), std::string::npos) << r.out;
  EXPECT_EQ(rowValue(r.out, "levels played to their end"), "3") << r.out;
}

}  // namespace
