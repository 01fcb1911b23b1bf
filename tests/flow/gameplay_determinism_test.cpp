// A level played twice with the same seed gives the same trace byte for byte: enemies' shots,
// auto-fire, kills, the death fade and the completion all run on the engine's clock and its one
// seeded random generator.
#include <gtest/gtest.h>

#include <string>

#include "support/run_binary.h"

namespace {

std::string playLevel() {
  vktest::RunResult r = vktest::runScript("wait 1\naim 0\nwait 3\nkill-all\nwait 4.5\ndie\nwait 2\n",
                                          vktest::words("--start-scene GamePlay --seed 11"));
  EXPECT_EQ(r.status, 0) << r.err;
  return r.trace;
}

TEST(GameplayDeterminism, TheSameSeedPlaysTheSameLevel) {
  std::string a = playLevel(), b = playLevel();
  EXPECT_NE(a.find("pref coin_collect 500"), std::string::npos) << a;
  EXPECT_EQ(a, b);
}

}  // namespace
