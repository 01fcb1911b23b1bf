// The ledger of an autoplay session: everything the session did, read from its trace line by line
// as a bookkeeper would, and the invariants the game must keep, checked at every step.
//
// The ledger never looks into game objects: coins, progress and ownership come from the `pref`
// lines, adverts from the `ads.*` lines, outcomes from the `analytics` lines. The bot tells it
// only what a player did (a tap on next, an offer asked for), so that what the game wrote can be
// held against what was asked.
//
// Invariants (the first one broken is kept with the line or step that broke it):
// - "LevelPlayed" is only ever written as its last value + 1, and each write answers a tap on
//   next or a paid skip (a "LevelSkip" event right after it);
// - "GunAdCount" never exceeds 2; a "Player" key is only ever written as 1 and never cleared;
// - the coin balance never goes below 0, and each change is one the game makes: +500 (completion
//   or free coins, stopping at the 32-bit bound), doubling (stopping there too), or minus a gun's
//   price on a purchase;
// - every reward paid follows, 0.2 s of real time later, an advert that earned or an interstitial
//   that closed, and each such advert pays at most one reward; a reward of a kind the player never
//   asked for is never paid;
// - no `error` line.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "host/game_names.h"
#include "platform/engine/trace.h"
#include "platform/store/pref_store.h"

namespace vk {

enum class Reward { FreeCoins, TwoGuns, AllGuns, ShownGun, SkipLevel, DoubleCoins, Count };
const char* rewardName(Reward r);

// What the session did, for the summary table.
struct Tally {
  int scenesStarted = 0;
  int levelsEnded = 0;  // level starts that reached a completion or a failure (or both)
  int levelsStarted = 0, levelsCompleted = 0, levelsFailed = 0, levelsSkipped = 0;
  int64_t coinsEarned = 0, coinsSpent = 0;
  int gunsBought = 0;
  int guns = 0;                             // owned at the latest step
  std::map<std::string, int> advertsShown;  // "interstitial", "rewarded", "small-banner", ...
  std::array<int, size_t(Reward::Count)> rewardsPaid{};
  std::array<int, size_t(Reward::Count)> rewardsAsked{};
  std::map<std::string, int> analytics;  // by word: "LevelStart", "2xreward", ...
  int credits = 0;                       // adverts that earned plus interstitials that closed
  uint64_t lines = 0;
  uint64_t digest = 1469598103934665603ull;  // FNV-1a of every line, stamps included
};

class Ledger {
 public:
  // `dt`: the frame length, the tolerance of the reward delay. `names`: the keys, scenes and
  // events of the game it keeps the books of, and its gun prices.
  Ledger(double dt, const GameNames& names);

  // The stored table the session starts from (an existing data directory may hold one).
  void start(const PrefStore& prefs);
  void onLine(const Trace::Line& line);
  // What the player did, told by the bot before the frames that follow it.
  void tappedNext() { ++nextTaps_; }
  void askedFor(Reward r) { ++tally_.rewardsAsked[size_t(r)]; }
  // End of a bot step: checks that need the whole step (next taps against progress writes) and
  // the stored table itself.
  void endStep(const PrefStore& prefs);

  bool broken() const { return !violation_.empty(); }
  const std::string& violation() const { return violation_; }
  const Tally& tally() const { return tally_; }
  // The latest lines, oldest first, for a violation report.
  const std::deque<std::string>& tail() const { return tail_; }

 private:
  bool isPlayerKey(const std::string& key) const;
  std::string gunKey(int number) const;  // the ownership key of gun NUMBER (from 1)
  void fail(const std::string& what);
  void pref(const std::string& stamp, double t, const std::string& key, int64_t value);
  void paid(Reward r, double t);
  void settlePendingUnlock();

  double dt_;
  GameNames names_;
  std::vector<int32_t> prices_;
  Tally tally_;
  std::string violation_;
  std::deque<std::string> tail_;

  std::string scene_;       // the latest scene.start
  std::string sceneStamp_;  // its stamp
  int64_t coins_ = 0;
  int64_t levelPlayed_ = 0;
  int64_t gunAdCount_ = 0;
  std::map<std::string, int64_t> players_;  // "PlayerN" -> value
  std::string prevKey_, prevStamp_;         // the line before, for multi-line handlers
  int64_t prevCoinDelta_ = 0;
  bool prevWasCoins_ = false;
  // A single "PlayerN 1" in the menu is the shown-gun reward unless "Player3" follows "Player2"
  // at once (the two-guns reward): decided at the next line.
  bool pendingUnlock_ = false;
  double pendingUnlockAt_ = 0;
  std::string pendingUnlockKey_;
  bool inAllGuns_ = false;  // the Player lines after "GunAdCount 2" belong to that reward

  int nextTaps_ = 0;        // this step
  int progressWrites_ = 0;  // this step
  int skipsThisStep_ = 0;
  std::string progressStamp_;
  bool levelEnded_ = true;  // since the latest level start  // of the latest "LevelPlayed" write
  // The latest coin write in the gameplay scene, settled by the analytics line after it.
  bool coinPending_ = false;
  int64_t coinBefore_ = 0, coinAfter_ = 0;
  std::deque<double> credits_;  // unspent: times of earned rewards and interstitial closes
};

}  // namespace vk
