// The driver's command line as other people's tests see it: exit codes, messages, determinism.
#include "host/headless/driver.h"

#include <gtest/gtest.h>

#include <string>

#include "support/run_binary.h"

namespace {

using vktest::RunResult;
using vktest::runScript;
using vktest::words;

struct Case {
  const char* script;
  int status;
  const char* message;  // part of standard error
};

class DriverExit : public ::testing::TestWithParam<Case> {};

TEST_P(DriverExit, StatusAndMessageNameTheLine) {
  RunResult r = runScript(GetParam().script, words("--seed 5"));
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, DriverExit,
    ::testing::Values(Case{"frames 1\nfly away\n", 2, "s.vks:2: fly away"},
                      Case{"frames 1\nexpect scene MainMenu\n", 1, "the active scene is \"Boot\""},
                      Case{"frames 1\ntap Nowhere/Button\n", 2, "no scene object at \"Nowhere/Button\""},
                      Case{"frames 1\ncall GuiManager.play\n", 2, "no live GuiManager component"},
                      Case{"frames 1\ncall splashLoading.nothing\n", 2, "has no method nothing"},
                      Case{"frames 1\nexpect trace \"scene.load .*\"\n", 1, "no trace line after the cursor"},
                      Case{"pref coins 99999999999\n", 2, "32-bit signed"},
                      Case{"wait \"soon\n", 2, "unterminated quoted word"},
                      Case{"frames 1\nexpect field splashLoading.ads none\n", 1, "prints as AdsManager"},
                      Case{"ad rewarded earn\n", 2, "ad"}));

TEST(Driver, TheSameSeedGivesTheSameTraceAndTheFirstLineNamesTheRun) {
  const char* script = "wait 4\nexpect scene MainMenu\n";
  RunResult a = runScript(script, words("--seed 11 --network off"));
  RunResult b = runScript(script, words("--seed 11 --network off"));
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.trace, b.trace);
  EXPECT_EQ(a.trace.substr(0, a.trace.find('\n')), "0.000 run seed=11 dt=0.016666668 network=off ads=auto");
}

TEST(Driver, WordsSplitOnSpacesWithQuotesAndComments) {
  auto w = vk::splitWords(R"(expect text  "Canvas/A b" "say \"hi\" \\ ok" # a comment)");
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[2].text, "Canvas/A b");
  EXPECT_TRUE(w[2].quoted);
  EXPECT_EQ(w[3].text, R"(say "hi" \ ok)");
  EXPECT_TRUE(vk::splitWords("   # only a comment").empty());
}

}  // namespace
