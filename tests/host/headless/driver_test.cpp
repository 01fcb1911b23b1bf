// The driver's command line as other people's tests see it: exit codes, messages, determinism.
#include "host/headless/driver.h"

#include <gtest/gtest.h>

#include <string>

#include "support/run_binary.h"

namespace {

using vktest::RunResult;
using vktest::runScript;
using vktest::words;

// Runs short scripts through the test binary helper and checks exit status, error text and trace,
// then tests the word splitter in-process. Ordinary mistakes are rows of a parameterised test,
// while very large or costly input has its own loop that also limits the size of the error output.
// A script's status is 1 when an expectation fails and 2 when a line cannot be read or run. The
// last tests compare two runs with one seed and split a quoted line.
struct Case {
  const char* script;
  int status;
  const char* message;  // part of standard error
};

// Adds nothing of its own; it carries one Case to each TEST_P instance through GetParam().
class DriverExit : public ::testing::TestWithParam<Case> {};

TEST_P(DriverExit, StatusAndMessageNameTheLine) {
  RunResult r = runScript(GetParam().script, words("--seed 5"));
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
}

// The number rows sit at the edges of their types. 2147483649 is one past the 2^31 frames allowed.
// 4294967297 is 2^32 + 1, which would become 1 if cut to 32 bits. 1e300 is a valid double but too
// many frames, while 1e999 does not fit a double at all. With "move Nowhere 1e39" the missing
// object is what gets reported.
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
                      Case{"ad rewarded earn\n", 2, "ad"},
                      // Numbers beyond what a command can take: once no frame, endless frames, or 1.
                      Case{"wait 1e300\n", 2, "\"1e300\" seconds are more than 2147483648 frames"},
                      Case{"wait 1e999\n", 2, "expected a number for SECONDS"},
                      Case{"frames 99999999999999999999\n", 2, "N must be from 0 to 2147483648"},
                      Case{"frames 2147483649\n", 2, "N must be from 0 to 2147483648"},
                      Case{"frames -3\n", 2, "frames needs N >= 0"},
                      Case{"call GuiManager.selectLevel 4294967297\n", 2, "ARG must be from -2147483648 to 2147483647"},
                      Case{"call GuiManager.selectLevel 1.5\n", 2, "expected an integer for ARG"},
                      Case{"move Nowhere 1e39 0 0\n", 2, "no scene object"},
                      Case{"frames 1\ntimescale 1e39\n", 2, "X is beyond the range of a float"},
                      Case{"pref coins 99999999999999999999\n", 2, "32-bit signed"}));

// Inputs that once crashed, hung or cost many times their size: each ends in a clear message
// that shows only the start of the line.
TEST(Driver, HostileLinesEndInAShortClearMessage) {
  struct Hostile {
    const char* name;
    std::string script;
    int status;
    const char* message;
  };
  // The brackets balance, so the pattern is valid and must end as a plain mismatch with status 1.
  // A matcher that recursed for each group would go 20,000 levels deep.
  const std::string deep = std::string(20000, '(') + "x" + std::string(20000, ')');
  // The range-for keeps the temporary vector alive for the whole loop, so h stays valid.
  for (const Hostile& h : std::vector<Hostile>{
           {"a pattern nested 20,000 deep", "frames 1\nexpect trace \"" + deep + "\"\n", 1,
            "no trace line after the cursor"},
           {"a backtracking trace pattern", "frames 1\nexpect trace \"(.*)*x\"\n", 1, "no trace line after the cursor"},
           {"a backtracking field pattern", "frames 1\nexpect field splashLoading.ads \"~(.*)*(.*)*y\"\n", 1,
            "prints as AdsManager"},
           {"a line of 8 MB", "frames 1\n" + std::string(8 << 20, 'x') + "\nframes 1\n", 2, "s.vks:2: xxxxxxxx"},
           {"a word of 1 MB", "frames 1\nfly" + std::string(1 << 19, 'y') + " now\n", 2, "unknown command \"flyyyy"},
       }) {
    RunResult r = runScript(h.script, words("--seed 5"));
    // Failure messages are cut to 600 bytes, so a broken run cannot pour megabytes into the test
    // log.
    EXPECT_EQ(r.status, h.status) << h.name << ": " << r.err.substr(0, 600);
    EXPECT_NE(r.err.find(h.message), std::string::npos) << h.name << ": " << r.err.substr(0, 600);
    // Bounds the whole error output: the 8 MB line must come back as less than 6000 bytes.
    EXPECT_LT(r.err.size(), 6000u) << h.name;
  }
}

TEST(Driver, TheSameSeedGivesTheSameTraceAndTheFirstLineNamesTheRun) {
  const char* script = "wait 4\nexpect scene MainMenu\n";
  RunResult a = runScript(script, words("--seed 11 --network off"));
  RunResult b = runScript(script, words("--seed 11 --network off"));
  EXPECT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.trace, b.trace);
  // The dt shown is 1/60 held as a float. The run's other settings stand beside it, so a trace
  // tells how to repeat it.
  EXPECT_EQ(a.trace.substr(0, a.trace.find('\n')), "0.000 run seed=11 dt=0.016666668 network=off ads=auto");
}

TEST(Driver, WordsSplitOnSpacesWithQuotesAndComments) {
  auto w = vk::splitWords(R"(expect text  "Canvas/A b" "say \"hi\" \\ ok" # a comment)");
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[2].text, "Canvas/A b");
  // The flag keeps a quoted word distinct from a bare one after its quotes are gone.
  EXPECT_TRUE(w[2].quoted);
  EXPECT_EQ(w[3].text, R"(say "hi" \ ok)");
  EXPECT_TRUE(vk::splitWords("   # only a comment").empty());
}

}  // namespace
