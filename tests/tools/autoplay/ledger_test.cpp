// The autoplay ledger reads a session's trace and must catch a game that breaks its promises:
// each case is a short trace (what the game wrote) and what the player did, and either the
// violation the ledger must report or none.
#include "tools/autoplay/ledger.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "app/game_names.h"
#include "tools/autoplay/autoplay.h"

namespace {

using vk::Reward;

// One event of a case: a trace line "STAMP TEXT", or what the player did ("@next", "@ask N"),
// or "@step" (the end of a bot step), or "@store KEY VALUE" (a write behind the game's back, or
// before the first line the stored table the session starts from).
struct Case {
  const char* name;
  std::vector<std::string> events;
  const char* violation;  // a part of the expected message; nullptr: none
};

class LedgerCase : public ::testing::TestWithParam<Case> {};

std::string run(const Case& c) {
  vk::Ledger ledger(1.0 / 60, vk::varnokNames());
  auto prefs = vk::PrefStore::inMemory();
  bool started = false;
  for (const std::string& e : c.events) {
    // Writes before the first line are the store the session starts from.
    if (!started && e.rfind("@store ", 0) != 0) {
      started = true;
      ledger.start(*prefs);
    }
    if (e == "@next") {
      ledger.tappedNext();
    } else if (e.rfind("@ask ", 0) == 0) {
      ledger.askedFor(Reward(std::stoi(e.substr(5))));
    } else if (e == "@step") {
      ledger.endStep(*prefs);
    } else if (e.rfind("@store ", 0) == 0) {
      size_t sp = e.find(' ', 7);
      prefs->set(e.substr(7, sp - 7), std::stoi(e.substr(sp + 1)));
    } else {
      size_t sp = e.find(' ');
      vk::Trace::Line line{e.substr(0, sp), e.substr(sp + 1)};
      // The store holds what the game writes.
      if (line.text.rfind("pref ", 0) == 0) {
        size_t k = line.text.find(' ', 5);
        prefs->set(line.text.substr(5, k - 5), int32_t(std::stoll(line.text.substr(k + 1))));
      }
      ledger.onLine(line);
    }
    if (ledger.broken()) break;
  }
  if (!ledger.broken()) ledger.endStep(*prefs);
  return ledger.violation();
}

TEST_P(LedgerCase, ReportsWhatBroke) {
  const Case& c = GetParam();
  std::string v = run(c);
  if (!c.violation)
    EXPECT_EQ(v, "") << c.name;
  else
    EXPECT_NE(v.find(c.violation), std::string::npos) << c.name << ": got \"" << v << "\"";
}

const std::string kMax = std::to_string(INT32_MAX);
const std::string kNearMax = std::to_string(INT32_MAX - 100);

const Case kCases[] = {
    // Progress.
    {"next raises progress by one",
     {"1.000 scene.start GamePlay", "@next", "2.000 pref LevelPlayed 1", "@step"},
     nullptr},
    {"progress jumps by two", {"1.000 scene.start GamePlay", "@next", "2.000 pref LevelPlayed 2"}, "from 0 to 2"},
    {"progress written with no next and no skip",
     {"1.000 scene.start GamePlay", "2.000 pref LevelPlayed 1", "@step"},
     "written 1 times for 0 taps"},
    {"a next tap that raises nothing", {"1.000 scene.start GamePlay", "@next", "@step"}, "written 0 times for 1 taps"},
    {"a paid skip raises progress with its event",
     {"1.000 scene.start GamePlay", "@ask 4", "10.000 ads.event rewarded earn", "10.200 timescale 1",
      "10.200 pref LevelPlayed 1", "10.200 timescale 1", "10.200 analytics LevelSkip1", "@step"},
     nullptr},
    // Adverts and rewards.
    {"a doubling with no advert before it",
     {"1.000 scene.start GamePlay", "2.000 pref coin_collect 500", "2.000 analytics LevelComplete0", "@ask 5",
      "9.000 pref coin_collect 1000", "9.000 analytics 2xreward0"},
     "no advert that earned"},
    {"an interstitial's close pays one reward",
     {"1.000 scene.start GamePlay", "2.000 pref coin_collect 500", "2.000 analytics LevelComplete0", "@ask 5",
      "8.983 ads.event interstitial close", "9.183 pref coin_collect 1000", "9.183 analytics 2xreward0", "@step"},
     nullptr},
    {"one earned advert paid twice",
     {"1.000 scene.start GamePlay", "2.000 pref coin_collect 500", "2.000 analytics LevelComplete0", "@ask 5", "@ask 5",
      "9.000 ads.event rewarded earn", "9.200 pref coin_collect 1000", "9.200 analytics 2xreward0",
      "9.217 pref coin_collect 2000", "9.217 analytics 2xreward0"},
     "or that advert paid twice"},
    {"a reward nobody asked for",
     {"1.000 scene.start MainMenu", "5.000 ads.event rewarded earn", "5.200 pref coin_collect 500"},
     "asked for 0"},
    {"the two-guns reward is one reward, not two unlocks",
     {"1.000 scene.start MainMenu", "@ask 1", "5.000 ads.event rewarded-interstitial earn", "5.200 pref Player2 1",
      "5.200 pref Player3 1", "@step"},
     nullptr},
    {"a gun unlocked by nobody's advert",
     {"1.000 scene.start MainMenu", "5.200 pref Player4 1", "@step"},
     "shown gun reward was paid 1 times"},
    {"the all-guns count past 2",
     {"1.000 scene.start MainMenu", "@ask 2", "@ask 2", "@ask 2", "2.000 ads.event rewarded earn",
      "2.200 pref GunAdCount 1", "4.000 ads.event rewarded earn", "4.200 pref GunAdCount 2", "4.200 pref Player1 1",
      "4.200 pref Player2 1", "6.000 ads.event rewarded earn", "6.200 pref GunAdCount 3"},
     "GunAdCount is 3"},
    // Ownership and coins.
    {"the menu start's first gun is no reward",
     {"1.000 scene.start MainMenu", "1.000 pref Sound 1", "1.000 timescale 1", "1.000 pref Player1 1", "@step"},
     nullptr},
    {"coins rising in the menu by anything but free coins",
     {"1.000 scene.start GamePlay", "2.000 pref coin_collect 500", "2.000 analytics LevelComplete0",
      "3.000 scene.start MainMenu", "@store coin_collect 2000", "4.000 pref coin_collect 2000", "@step"},
     "coins went from 500 to 2000 in the menu"},
    {"a Player key written as 0", {"1.000 scene.start MainMenu", "2.000 pref Player2 0"}, "Player2 written as 0"},
    {"a Player key cleared in the store",
     {"1.000 scene.start MainMenu", "1.000 pref Player1 1", "@store Player1 0", "2.000 pref Sound 0", "@step"},
     "Player1 was cleared"},
    {"completion near the bound stops at it",
     {"@store coin_collect " + kNearMax, "1.000 scene.start GamePlay", "2.000 pref coin_collect " + kMax,
      "2.000 analytics LevelComplete0", "@step"},
     nullptr},
    {"completion near the bound wraps round",
     {"@store coin_collect " + kNearMax, "1.000 scene.start GamePlay", "2.000 pref coin_collect -2147483249",
      "2.000 analytics LevelComplete0"},
     "wrapped"},
    {"a coin change that is neither completion nor doubling",
     {"1.000 scene.start GamePlay", "2.000 pref coin_collect 500", "@step"},
     "neither a completion nor a doubling"},
    {"an error line", {"1.000 scene.start MainMenu", "2.000 error GuiManager.play: boom"}, "boom"},
};

INSTANTIATE_TEST_SUITE_P(Autoplay, LedgerCase, ::testing::ValuesIn(kCases), [](const auto& p) {
  std::string id;  // the case's words as a test name: letters, digits, _
  for (char ch : std::string(p.param.name)) id += std::isalnum(uint8_t(ch)) ? ch : '_';
  return id;
});

// A purchase and the start value of an existing store: the ledger starts from what is stored.
TEST(AutoplayLedger, PurchaseFromAStoredBalance) {
  vk::Ledger ledger(1.0 / 60, vk::varnokNames());
  auto prefs = vk::PrefStore::inMemory();
  prefs->set("coin_collect", 2500);
  ledger.start(*prefs);
  for (const char* l : {"1.000 scene.start MainMenu", "2.000 pref coin_collect 500", "2.000 pref Player2 1"}) {
    std::string s(l);
    size_t sp = s.find(' ');
    ledger.onLine({s.substr(0, sp), s.substr(sp + 1)});
  }
  prefs->set("coin_collect", 500);
  prefs->set("Player2", 1);
  ledger.endStep(*prefs);
  EXPECT_EQ(ledger.violation(), "");
  EXPECT_EQ(ledger.tally().coinsSpent, 2000);
  EXPECT_EQ(ledger.tally().gunsBought, 1);
  EXPECT_EQ(ledger.tally().rewardsPaid[size_t(Reward::ShownGun)], 0);
}

}  // namespace
