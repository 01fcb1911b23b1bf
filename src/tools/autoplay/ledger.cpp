/*
 * Audits a play session from its trace: onLine folds each line into the digest, the tail and the
 * tallies, passes store writes to pref and matches events to the writes before them. A write that
 * is ambiguous alone stays pending until a later line or the end of the step decides it. Rewards
 * found on either path meet in paid, which looks for an advert credit to spend on them. start has
 * to load the stored values before the first line, and endStep compares the books with the store.
 */
#include "tools/autoplay/ledger.h"

#include <climits>
#include <cstdlib>

namespace vk {

namespace {

constexpr size_t kTailLines = 40;

// Clamps to the 32-bit range the game's coins live in: 2147483500 + 500 gives 2147483647, not a
// wrapped negative.
int64_t saturate(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v; }

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// "LevelComplete12" -> "LevelComplete"; "2xreward3" -> "2xreward".
std::string eventWord(const std::string& name) {
  size_t end = name.size();
  while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') --end;
  // A name made only of digits is kept whole, so it still gets a usable tally key.
  return end == 0 ? name : name.substr(0, end);
}

}  // namespace

// A gun's ownership key: the prefix, then the gun's number from 1.
bool Ledger::isPlayerKey(const std::string& key) const {
  const std::string& prefix = names_.keys.gunOwned;
  size_t n = prefix.size();
  // An empty prefix would let any plain number pass as a gun key; the length test also keeps
  // key[n] below in range.
  if (prefix.empty() || key.size() <= n || !startsWith(key, prefix)) return false;
  for (size_t i = n; i < key.size(); ++i)
    if (key[i] < '0' || key[i] > '9') return false;
  // Refuses gun 0 and leading zeros, so each gun has one spelling, the one gunKey builds.
  return key[n] != '0';
}

std::string Ledger::gunKey(int number) const { return names_.keys.gunOwned + std::to_string(number); }

const char* rewardName(Reward r) {
  switch (r) {
    case Reward::FreeCoins:
      return "free coins";
    case Reward::TwoGuns:
      return "guns 2 and 3";
    case Reward::AllGuns:
      return "all-guns step";
    case Reward::ShownGun:
      return "shown gun";
    case Reward::SkipLevel:
      return "level skip";
    case Reward::DoubleCoins:
      return "double coins";
    case Reward::Count:
      break;
  }
  return "?";
}

Ledger::Ledger(double dt, const GameNames& names) : dt_(dt), names_(names), prices_(names.gunPrices) {}

// Sets the baseline that later writes are measured against; without it, a resumed session's first
// progress write would look like a jump from 0.
void Ledger::start(const PrefStore& prefs) {
  coins_ = prefs.get(names_.keys.coins, 0);
  levelPlayed_ = prefs.get(names_.keys.levelPlayed, 0);
  gunAdCount_ = prefs.get(names_.keys.gunAdCount, 0);
  for (auto& [k, v] : prefs.sorted())
    if (isPlayerKey(k)) players_[k] = v;
}

void Ledger::fail(const std::string& what) {
  if (violation_.empty()) violation_ = what;
}

void Ledger::onLine(const Trace::Line& line) {
  const std::string& text = line.text;
  ++tally_.lines;
  for (const std::string* s : {&line.stamp, &text}) {
    // The newline mixed in after the stamp and after the text keeps their boundary in the digest:
    // "1" and "23" hash differently from "12" and "3".
    for (unsigned char c : *s) tally_.digest = (tally_.digest ^ c) * 1099511628211ull;
    tally_.digest = (tally_.digest ^ '\n') * 1099511628211ull;
  }
  // Stored before any check runs, so the line that breaks a rule is itself in the tail.
  tail_.push_back(line.stamp + " " + text);
  if (tail_.size() > kTailLines) tail_.pop_front();

  double t = std::strtod(line.stamp.c_str(), nullptr);
  size_t sp = text.find(' ');
  std::string kind = text.substr(0, sp);
  std::string args = sp == std::string::npos ? "" : text.substr(sp + 1);

  bool isPref = kind == "pref";
  std::string key;
  int64_t value = 0;
  if (isPref) {
    size_t sp2 = args.find(' ');
    key = args.substr(0, sp2);
    value = sp2 == std::string::npos ? 0 : std::strtoll(args.c_str() + sp2 + 1, nullptr, 10);
  }
  // A pending single unlock is settled by anything but the third gun's key at the same moment.
  if (pendingUnlock_ && !(isPref && key == gunKey(3) && pendingUnlockKey_ == gunKey(2) && line.stamp == prevStamp_))
    settlePendingUnlock();
  // Other lines, or a later stamp, close the all-guns group, so a gun written afterwards has to
  // justify itself.
  if (inAllGuns_ && !(isPref && isPlayerKey(key) && line.stamp == prevStamp_)) inAllGuns_ = false;

  if (kind == "error")
    fail("an error escaped a handler: " + args);
  else if (kind == "scene.start") {
    scene_ = args;
    sceneStamp_ = line.stamp;
    ++tally_.scenesStarted;
    if (args == names_.scenes.gameplay) {
      ++tally_.levelsStarted;
      levelEnded_ = false;
    }
  } else if (isPref) {
    pref(line.stamp, t, key, value);
  } else if (kind == "analytics") {
    std::string word = eventWord(args);
    const GameNames::Analytics& ev = names_.analytics;
    ++tally_.analytics[word];
    if ((word == ev.levelComplete || word == ev.levelFail) && !levelEnded_) {
      levelEnded_ = true;
      ++tally_.levelsEnded;
    }
    // Both events must explain the pending coin change: from 300, a completion needs 800 and a
    // doubling 600. Clearing the flag stops one change from backing two events.
    if (word == ev.levelComplete || word == ev.doubleCoins) {
      bool doubling = word == ev.doubleCoins;
      if (!coinPending_)
        fail(word + " with no coin change before it");
      else if (doubling ? coinAfter_ != saturate(coinBefore_ * 2) : coinAfter_ != saturate(coinBefore_ + 500))
        fail(word + " after the balance went from " + std::to_string(coinBefore_) + " to " +
             std::to_string(coinAfter_));
      coinPending_ = false;
      if (doubling)
        paid(Reward::DoubleCoins, t);
      else
        ++tally_.levelsCompleted;
    } else if (word == ev.levelFail) {
      ++tally_.levelsFailed;
    } else if (word == ev.levelSkip) {
      ++tally_.levelsSkipped;
      ++skipsThisStep_;
      if (progressStamp_ != line.stamp) fail("a level skip event with no progress step at the same moment");
      paid(Reward::SkipLevel, t);
    }
  } else if (kind == "ads.event") {
    // "KIND EVENT"
    size_t sp2 = args.find(' ');
    std::string adKind = args.substr(0, sp2), event = sp2 == std::string::npos ? "" : args.substr(sp2 + 1);
    // An interstitial earns its credit by closing, while other kinds need an "earn" event; their
    // close alone adds nothing.
    if (event == "earn" || (adKind == "interstitial" && event == "close")) {
      ++tally_.credits;
      credits_.push_back(t);
    }
  } else if (startsWith(kind, "ads.") && kind.size() > 5 && kind.compare(kind.size() - 5, 5, ".show") == 0) {
    // Cuts the kind out from between "ads." and ".show": "ads.rewarded.show" has 17 characters, so
    // 8 are taken from position 4.
    std::string adKind = kind.substr(4, kind.size() - 9);
    if (adKind == "banner") adKind = args == "320x50" ? "small-banner" : "large-banner";
    ++tally_.advertsShown[adKind];
  }

  prevKey_ = isPref ? key : kind;
  // Updated last, because the same-moment tests above and in pref need the stamp of the line
  // before.
  prevStamp_ = line.stamp;
}

void Ledger::pref(const std::string& stamp, double t, const std::string& key, int64_t value) {
  bool coinWrite = key == names_.keys.coins;
  if (key == names_.keys.levelPlayed) {
    ++progressWrites_;
    progressStamp_ = stamp;
    if (value != levelPlayed_ + 1)
      fail(names_.keys.levelPlayed + " went from " + std::to_string(levelPlayed_) + " to " + std::to_string(value));
    // Taken over even after a mismatch, so the next write is compared with the latest value.
    levelPlayed_ = value;
  } else if (key == names_.keys.gunAdCount) {
    if (value > 2) fail(names_.keys.gunAdCount + " is " + std::to_string(value));
    if (value != gunAdCount_ + 1)
      fail(names_.keys.gunAdCount + " went from " + std::to_string(gunAdCount_) + " to " + std::to_string(value));
    gunAdCount_ = value;
    paid(Reward::AllGuns, t);
    // Only the step that reaches 2 is followed by gun writes that need no payment of their own.
    inAllGuns_ = value == 2;
  } else if (isPlayerKey(key)) {
    if (value != 1) fail(key + " written as " + std::to_string(value) + " (ownership is only ever set)");
    // Read before the overwrite below, since the purchase branch needs the earlier ownership.
    bool wasOwned = players_[key] == 1;
    players_[key] = value;
    // The order of these branches matters. Gun 2 then gun 3 at one stamp becomes a single two-guns
    // payment, and a purchase is recognised before the menu case, which would otherwise demand an
    // advert for it.
    if (pendingUnlock_ && key == gunKey(3) && pendingUnlockKey_ == gunKey(2) && stamp == prevStamp_) {
      pendingUnlock_ = false;
      paid(Reward::TwoGuns, t);
    } else if (inAllGuns_ && stamp == prevStamp_) {
      // part of the all-guns reward
    } else if (prevWasCoins_ && prevCoinDelta_ < 0 && stamp == prevStamp_) {
      ++tally_.gunsBought;  // bought with coins: the coin line came first
      if (wasOwned) fail(key + " bought although it was owned");
    } else if (key == gunKey(1) && stamp == sceneStamp_) {
      // every menu start owns the first gun
    } else if (scene_ == names_.scenes.menu && key != gunKey(1)) {
      pendingUnlock_ = true;
      // Keeps the time of the write itself, since settling happens later and the advert delay is
      // measured from here.
      pendingUnlockAt_ = t;
      pendingUnlockKey_ = key;
    } else if (key != gunKey(1)) {
      fail(key + " written outside the menu");
    }
  }
  if (coinWrite) {
    int64_t old = coins_;
    if (value < 0) fail("the coin balance wrapped: " + std::to_string(old) + " became " + std::to_string(value));
    int64_t delta = value - old;
    if (scene_ == names_.scenes.gameplay) {
      // Either result is accepted here; the analytics line that follows decides which was due.
      // From 500 both give 1000, so the value alone cannot tell.
      if (value != saturate(old + 500) && value != saturate(old * 2))
        fail("coins went from " + std::to_string(old) + " to " + std::to_string(value) + " in the gameplay scene");
      coinPending_ = true;
      coinBefore_ = old;
      coinAfter_ = value;
      if (delta > 0) tally_.coinsEarned += delta;
    } else if (scene_ == names_.scenes.menu) {
      // At the 32-bit bound the free coins write the same balance back with a delta of 0, and that
      // still counts as a payout.
      if (value == saturate(old + 500) && delta >= 0) {
        tally_.coinsEarned += delta;
        paid(Reward::FreeCoins, t);
      } else {
        bool aPrice = false;
        // A purchase must cost exactly one listed price: with a price of 1000, going from 1500 to
        // 500 fits. Entries of 0 or less are skipped, so an unchanged balance never matches one.
        for (int32_t p : prices_) aPrice = aPrice || (p > 0 && delta == -p);
        if (!aPrice) fail("coins went from " + std::to_string(old) + " to " + std::to_string(value) + " in the menu");
        tally_.coinsSpent += -delta;
      }
    } else {
      fail("coins changed in the scene " + scene_);
    }
    coins_ = value;
    prevCoinDelta_ = delta;
  }
  prevWasCoins_ = coinWrite;
}

void Ledger::settlePendingUnlock() {
  pendingUnlock_ = false;
  paid(Reward::ShownGun, pendingUnlockAt_);
}

void Ledger::paid(Reward r, double t) {
  int& n = tally_.rewardsPaid[size_t(r)];
  ++n;
  // The bot's askedFor has to arrive before the payout's line, or a legitimate reward fails here.
  if (n > tally_.rewardsAsked[size_t(r)])
    fail(std::string("a ") + rewardName(r) + " reward was paid " + std::to_string(n) + " times but asked for " +
         std::to_string(tally_.rewardsAsked[size_t(r)]));
  // The reward routine waits 0.2 s of real time; frames make it a little more.
  double tol = 2 * dt_ + 0.0015;
  while (!credits_.empty() && t - credits_.front() > 0.2 + tol) credits_.pop_front();
  // Takes the oldest credit inside the window and erases it, so one advert cannot pay twice. With
  // dt_ at 0.02 the tolerance is 0.0415, so a credit matches from 0.1985 to 0.2415 s after it was
  // earned; younger ones stay for later rewards.
  for (auto it = credits_.begin(); it != credits_.end(); ++it) {
    double d = t - *it;
    if (d >= 0.2 - 0.0015 && d <= 0.2 + tol) {
      credits_.erase(it);
      return;
    }
  }
  fail(std::string("a ") + rewardName(r) +
       " reward was paid with no advert that earned or interstitial that closed 0.2 s before (or that advert paid "
       "twice)");
}

void Ledger::endStep(const PrefStore& prefs) {
  // The unlock may have been the step's last line, with nothing after it to settle it.
  if (pendingUnlock_) settlePendingUnlock();
  // One tap on next plus one paid skip calls for exactly two progress writes; the counters then
  // restart for the next step.
  if (progressWrites_ != nextTaps_ + skipsThisStep_)
    fail(names_.keys.levelPlayed + " was written " + std::to_string(progressWrites_) + " times for " +
         std::to_string(nextTaps_) + " taps on next and " + std::to_string(skipsThisStep_) + " paid skips");
  progressWrites_ = nextTaps_ = skipsThisStep_ = 0;
  // The completion and doubling handlers send their event in the frame of their coin change.
  if (coinPending_) fail("a coin change in the gameplay scene that is neither a completion nor a doubling");
  int guns = 0;
  for (auto& [k, v] : players_) {
    int32_t now = prefs.get(k, 0);
    // Ownership is checked against the store as well, which catches a key cleared without a traced
    // write.
    if (v == 1 && now != 1) fail(k + " was cleared: the store holds " + std::to_string(now));
    guns += now == 1;
  }
  tally_.guns = guns;
  if (prefs.get(names_.keys.levelPlayed, 0) != levelPlayed_)
    fail("the stored " + names_.keys.levelPlayed + " differs from its latest write");
  if (prefs.get(names_.keys.gunAdCount, 0) > 2) fail("the stored " + names_.keys.gunAdCount + " exceeds 2");
  // A balance changed in the store with no trace line shows up here.
  if (prefs.get(names_.keys.coins, 0) != coins_) fail("the stored coin balance differs from its latest write");
}

}  // namespace vk
