/*
 * Runs whole bot sessions and turns their figures into a table. In a session each trace line feeds
 * the ledger (and, with manual adverts, the responder) as it is written, while the main loop lets
 * the bot act, delivers advert answers and network changes, and then has the ledger check the
 * step. The loop ends when the game quits or at the first violation. A replay check plays the same
 * options again and holds each step's digest against the first run's.
 */
#include "tools/autoplay/autoplay.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <memory>
#include <ostream>
#include <sstream>

#include "host/headless/driver.h"
#include "platform/engine/compat.h"
#include "tools/autoplay/ad_responder.h"
#include "tools/autoplay/bot.h"

namespace vk {

namespace {

// "VmRSS" or "VmHWM" of this process in kB; 0 when unreadable.
long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  // The colon test makes the whole field name match and not just a prefix; strtol then skips the
  // padding and stops at the unit.
  size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
      return std::strtol(line.c_str() + n + 1, nullptr, 10);
  return 0;
}

// The process id keeps simultaneous runs apart. A replay in the same process gets the same path,
// so whatever is there is deleted first and both runs start from an empty folder.
std::filesystem::path freshDataDir(uint64_t seed) {
  auto dir = std::filesystem::temp_directory_path() /
             ("varnok-autoplay-" + std::to_string(::getpid()) + "-" + std::to_string(seed));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void drawProgress(std::ostream& out, int done, int total, double sim, double wall) {
  constexpr int kWidth = 30;
  // Integer division rounds down: 1 of 3 levels fills 10 of the 30 cells. With no levels to play
  // the bar is full, which also avoids dividing by zero.
  int filled = total > 0 ? std::min(kWidth, done * kWidth / total) : kWidth;
  out << "\r[" << std::string(size_t(filled), '#') << std::string(size_t(kWidth - filled), '.') << "] " << done << "/"
      << total << " levels  " << std::fixed << std::setprecision(0) << sim << " s simulated  " << std::setprecision(1)
      << wall << " s" << std::defaultfloat << "\x1b[K" << std::flush;
}

// The options are held by reference and must outlive the session. The first run of a replay check
// fills `record`, the second reads the same digests through `expected`; a plain run has neither.
struct Session {
  const AutoplayOptions& o;
  const std::vector<uint64_t>* expected;  // digests per step of an earlier run, when replaying
  std::vector<uint64_t>* record;          // digests per step of this run
  AutoplayResult result;
};

void play(Session& s) {
  const AutoplayOptions& o = s.o;
  AutoplaySummary& sum = s.result.summary;
  auto wallStart = std::chrono::steady_clock::now();
  bool tempDir = o.dataDir.empty();
  std::filesystem::path dataDir = tempDir ? freshDataDir(o.seed) : o.dataDir;
  if (!tempDir) std::filesystem::create_directories(dataDir);

  // Reserved up front, so that the figures measure the game's memory and not their own growth.
  sum.rssKbAtLevel.reserve(size_t(o.levels) + 8);
  sum.heapBytesAtLevel.reserve(size_t(o.levels) + 8);
  Ledger ledger(o.dt, o.names);
  AdResponder responder(o.seed);
  bool manual = o.adsMode == "manual";
  Engine* engine = nullptr;
  DriverOptions d;
  d.names = o.names;
  d.engine.sceneDirs = o.sceneDirs;
  d.engine.seed = o.seed;
  d.engine.adsMode = o.adsMode;
  d.engine.dt = o.dt;
  d.engine.dataDir = dataDir;
  d.tracePath = o.tracePath;
  d.quietTrace = true;
  // The observer captures locals by reference, so the ledger, the responder and `engine` are
  // declared before the driver and outlive it. Lines written while the driver is still being built
  // find `engine` null and are stamped with time 0.
  d.traceObserver = [&](const Trace::Line& line) {
    ledger.onLine(line);
    if (manual) responder.onLine(line, engine ? engine->realTime() : 0);
  };
  {
    Driver driver(d);
    Engine& e = driver.engine();
    engine = &e;
    ledger.start(e.prefs());
    Bot bot(driver, ledger, o.seed, o.names);
    // The flaps have their own generator, so they take no draws from the bot or the responder.
    std::mt19937_64 flaps(o.seed ^ 0xda942042e4dd58b5ull);
    auto flapDraw = [&] { return double(flaps() >> 11) * 0x1.0p-53; };
    // The first loss comes 5 to 35 simulated seconds in. A negative time means nothing is
    // scheduled: no loss to come, or no outage to end.
    double nextFlap = o.networkFlaps ? 5 + 30 * flapDraw() : -1, flapEnds = -1;
    double lastEnd = 0;
    int ended = 0;
    auto lastDraw = wallStart;

    auto violation = [&](const std::string& what) {
      std::ostringstream m;
      m << what << "\n  at step " << sum.steps << ", " << std::fixed << std::setprecision(3) << e.realTime()
        << " s simulated, seed " << o.seed << ", ads " << o.adsMode << (o.networkFlaps ? ", network flaps" : "")
        << "\n  trace tail:";
      for (const std::string& l : ledger.tail()) m << "\n    " << l;
      s.result.ok = false;
      s.result.violation = m.str();
    };

    while (!e.quitRequested()) {
      // Uses the count from the steps before, so the step after the last wanted level is the first
      // in which the bot heads for the exit. The loop itself goes on until the game asks to quit.
      bool finishing = ended >= o.levels;
      try {
        bot.step(finishing);
        if (manual) responder.pump(driver);
        double now = e.realTime();
        if (nextFlap >= 0 && now >= nextFlap) {
          driver.execute("network off");
          ++sum.networkFlaps;
          flapEnds = now + 0.5 + 6 * flapDraw();
          // Counted from the end of this outage, so outages cannot overlap: one that ends at 14 s
          // puts the next between 19 and 59 s.
          nextFlap = flapEnds + 5 + 40 * flapDraw();
        }
        if (flapEnds >= 0 && now >= flapEnds) {
          driver.execute("network on");
          flapEnds = -1;
        }
      } catch (const std::exception& ex) {
        violation(std::string("the bot could not play on: ") + ex.what());
        break;
      }
      // Counted before the checks, so steps are numbered from 1 and step n has its digest at index
      // n - 1.
      ++sum.steps;
      ledger.endStep(e.prefs());
      if (ledger.broken()) {
        violation(ledger.violation());
        break;
      }
      if (s.record) s.record->push_back(ledger.tally().digest);
      // The length test must come first: a replay that outlasts the first run has no digest to
      // compare with, and that alone is a difference.
      if (s.expected && (sum.steps > s.expected->size() || (*s.expected)[sum.steps - 1] != ledger.tally().digest)) {
        violation("the same seed gave a different trace: the first difference is in this step");
        break;
      }
      const Tally& t = ledger.tally();
      int nowEnded = t.levelsEnded;
      if (nowEnded != ended) {
        // One sample is stored for each ended level, even if several end in one step, so index 9
        // is level 10.
        for (int i = ended; i < nowEnded; ++i) {
          sum.rssKbAtLevel.push_back(statusKb("VmRSS"));
          sum.heapBytesAtLevel.push_back(vk::compat::heapBytesInUse());
        }
        ended = nowEnded;
        lastEnd = e.realTime();
      }
      // `lastEnd` starts at 0, so the first level is timed from the start of the session. The way
      // out after the last level is exempt, as no further level has to end there.
      if (e.realTime() - lastEnd > o.stuckSeconds && !finishing) {
        violation("no level ended for " + std::to_string(int(o.stuckSeconds)) + " simulated seconds");
        break;
      }
      if (o.progress) {
        auto nowWall = std::chrono::steady_clock::now();
        // Redrawn at most about ten times a second by the wall clock, which affects only the
        // display and not the simulation.
        if (nowWall - lastDraw > std::chrono::milliseconds(100)) {
          lastDraw = nowWall;
          drawProgress(*o.progress, std::min(ended, o.levels), o.levels, e.realTime(),
                       std::chrono::duration<double>(nowWall - wallStart).count());
        }
      }
    }
    sum.simSeconds = e.realTime();
    sum.gameSeconds = e.gameTime();
    sum.staleAdEvents = responder.stale();
    // The driver is destroyed at the end of this block, and trace lines written meanwhile must not
    // reach for its engine.
    engine = nullptr;
  }
  // Read after the driver has gone, so lines traced during shutdown are counted too.
  sum.tally = ledger.tally();
  sum.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  // The kernel keeps this peak for the whole process, so a replay's figure includes the first run.
  sum.peakRssKb = statusKb("VmHWM");
  if (o.progress) {
    drawProgress(*o.progress, std::min(sum.tally.levelsEnded, o.levels), o.levels, sum.simSeconds, sum.wallSeconds);
    *o.progress << "\n";
  }
  if (tempDir) {
    // With an error code, a failed clean-up does not throw and lose the session's result.
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
  }
}

}  // namespace

// A failed first run is returned at once, without a replay. With the check on, a good first run
// serves only as the reference, and the result returned is the second run's.
AutoplayResult runAutoplay(const AutoplayOptions& options) {
  std::vector<uint64_t> first;
  Session a{options, nullptr, options.replayCheck ? &first : nullptr, {}};
  play(a);
  if (!options.replayCheck || !a.result.ok) return a.result;
  Session b{options, &first, nullptr, {}};
  play(b);
  // A replay that stops early matches at each step it played, so only the step count shows the
  // difference; one that runs longer is caught inside play().
  if (b.result.ok && b.result.summary.steps != first.size()) {
    b.result.ok = false;
    b.result.violation = "the same seed gave a different trace: the replay ended after " +
                         std::to_string(b.result.summary.steps) + " steps, the first run after " +
                         std::to_string(first.size());
  }
  return b.result;
}

void printSummary(const AutoplayOptions& o, const AutoplaySummary& s, std::ostream& out) {
  const Tally& t = s.tally;
  auto row = [&](const std::string& what, const std::string& value) {
    out << "  " << std::left << std::setw(34) << what << std::right << std::setw(14) << value << "\n";
  };
  auto num = [](double v, int decimals) {
    std::ostringstream s2;
    s2 << std::fixed << std::setprecision(decimals) << v;
    return s2.str();
  };
  out << "autoplay: seed " << o.seed << ", ads " << o.adsMode << ", network flaps " << (o.networkFlaps ? "on" : "off")
      << ", " << o.levels << " levels\n";
  row("levels started", std::to_string(t.levelsStarted));
  row("levels played to their end", std::to_string(t.levelsEnded));
  row("levels completed", std::to_string(t.levelsCompleted));
  row("levels failed", std::to_string(t.levelsFailed));
  row("levels skipped", std::to_string(t.levelsSkipped));
  row("coins earned", std::to_string(t.coinsEarned));
  row("coins spent", std::to_string(t.coinsSpent));
  row("guns bought with coins", std::to_string(t.gunsBought));
  row("guns owned", std::to_string(t.guns));
  // A fixed list keeps the rows and their order the same from run to run, with 0 for kinds that
  // were not shown.
  for (const char* kind : {"small-banner", "large-banner", "interstitial", "rewarded", "rewarded-interstitial"}) {
    auto it = t.advertsShown.find(kind);
    row(std::string("adverts shown: ") + kind, std::to_string(it == t.advertsShown.end() ? 0 : it->second));
  }
  row("adverts that earned or closed", std::to_string(t.credits));
  for (size_t r = 0; r < size_t(Reward::Count); ++r)
    row(std::string("rewards paid: ") + rewardName(Reward(r)),
        std::to_string(t.rewardsPaid[r]) + " of " + std::to_string(t.rewardsAsked[r]));
  const GameNames::Analytics& ev = o.names.analytics;
  const std::string known[] = {ev.levelStart, ev.levelComplete, ev.levelFail, ev.levelSkip, ev.doubleCoins};
  for (const std::string& word : known) {
    auto it = t.analytics.find(word);
    row("analytics: " + word, std::to_string(it == t.analytics.end() ? 0 : it->second));
  }
  for (auto& [word, n] : t.analytics)  // any other word the game sent
    if (std::find(std::begin(known), std::end(known), word) == std::end(known))
      row("analytics: " + word, std::to_string(n));
  if (o.adsMode == "manual") row("stale ad answers", std::to_string(s.staleAdEvents));
  if (o.networkFlaps) row("network losses", std::to_string(s.networkFlaps));
  row("steps", std::to_string(s.steps));
  row("trace lines", std::to_string(t.lines));
  std::ostringstream dg;
  // Padded to 16 digits so that leading zeros stay visible; the separate stream keeps the hex and
  // fill settings out of `out`.
  dg << std::hex << std::setw(16) << std::setfill('0') << t.digest;
  row("trace digest", dg.str());
  row("wall time (s)", num(s.wallSeconds, 2));
  row("simulated time (s)", num(s.simSeconds, 1));
  row("game time (s)", num(s.gameSeconds, 1));
  row("simulated s per wall s", num(s.wallSeconds > 0 ? s.simSeconds / s.wallSeconds : 0, 0));
  row("peak resident memory (MB)", num(double(s.peakRssKb) / 1024, 1));
  // Level 10 is the baseline for judging memory growth, compared with the last sample. Both lists
  // grow together in play(), so one size test covers both.
  if (s.rssKbAtLevel.size() >= 10) {
    row("resident at level 10 (MB)", num(double(s.rssKbAtLevel[9]) / 1024, 1));
    row("resident at level " + std::to_string(s.rssKbAtLevel.size()) + " (MB)",
        num(double(s.rssKbAtLevel.back()) / 1024, 1));
    row("heap in use at level 10 (kB)", num(double(s.heapBytesAtLevel[9]) / 1024, 1));
    row("heap in use at level " + std::to_string(s.heapBytesAtLevel.size()) + " (kB)",
        num(double(s.heapBytesAtLevel.back()) / 1024, 1));
  }
}

}  // namespace vk
