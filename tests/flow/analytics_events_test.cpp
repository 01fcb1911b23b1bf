// The analytics reporter end to end through the `varnok` binary: the events of a level reach
// analytics.jsonl in the data directory, in order, all with the run's one session id.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

TEST(AnalyticsEvents, ALevelsEventsReachTheLogInOrderWithOneSession) {
  vktest::TempDir data;
  vktest::RunResult r = vktest::runScript(
      "pref LevelPlayed 7\nwait 4\nload GamePlay\nwait 0.5\nkill-all\nwait 4.1\n"
      "call GameManager.reward2X\ncall GameManager.OnNextClick\nwait 3.2\n",
      vktest::words("--seed 4"), data.path);
  ASSERT_EQ(r.status, 0) << r.err;

  std::ifstream log(data.path / "analytics.jsonl");
  std::vector<std::string> names;
  std::set<std::string> sessions;
  std::regex line(R"re(\{"event":"([^"]+)","time":"[0-9T:.\-]+Z","session":"([0-9a-f]{32})"\})re");
  for (std::string l; std::getline(log, l);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, line)) << l;
    names.push_back(m[1]);
    sessions.insert(m[2]);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"LevelStart7", "LevelComplete7", "2xreward7", "LevelStart8"}));
  EXPECT_EQ(sessions.size(), 1u);
}

}  // namespace
