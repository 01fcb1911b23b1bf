// The driver's second edition from outside: what its new commands and REF forms refuse (each
// naming the problem), a JUnit report, and a headless recording that replays to its trace.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using vktest::RunResult;
using vktest::runScript;
using vktest::words;

// Runs scripts through the test binary helper and judges the driver by its exit status, standard
// error, trace and the files it writes. Most runs start in a small test scene, named by one of
// these option strings, with a fixed seed so that traces can be compared. The refusal table covers
// single bad lines; the later tests compare two runs with each other or read back a report or
// record. The replay test depends on its order, since each run reads a file written just before
// it.
const std::string kRoom = "--seed 1 --scenes " VARNOK_TESTS_DIR "/scenes/driver --start-scene DriverRoom";
const std::string kAds = "--seed 1 --ads manual --scenes " VARNOK_TESTS_DIR "/scenes/ads --start-scene AdsBoth";

// The rows expect status 1 when an expectation is understood but does not hold, and 2 when a line
// cannot be carried out. The options pointer refers to one of the strings above, which outlive the
// table.
struct Case {
  const std::string* options;
  const char* script;
  int status;
  const char* message;  // part of standard error
};

TEST(DriverSecondEdition, RefusalsNameTheProblem) {
  const Case cases[] = {
      // REF forms
      {&kRoom, "frames 1\nexpect field Probe#3.count 0\n", 2, "Probe#3: there are 3 live Probe components"},
      {&kRoom, "frames 1\nexpect field Nowhere:Probe.count 0\n", 2, "no scene object at \"Nowhere\""},
      {&kRoom, "frames 1\nexpect field Rows:Probe.count 0\n", 2, "\"Rows\" has no Probe component"},
      {&kRoom, "frames 1\nexpect field Twin:Probe#1.count 0\n", 2, "cannot be used together"},
      {&kRoom, "frames 1\nexpect field Probe#x.count 0\n", 2, "bad component number"},
      {&kRoom, "frames 1\nexpect field ZK_SimpleTrigger.tagsToDetect[-1] x\n", 2, "negative index"},
      {&kRoom, "frames 1\nset ZK_SimpleTrigger.tagsToDetect[4] x\n", 2, "index 4 is beyond tagsToDetect (1 entries)"},
      {&kRoom, "frames 1\nset Sink:Probe.last[0] x\n", 2, "the elements of last cannot be set"},
      {&kRoom, "frames 1\nexpect field Probe#1.count 5\n", 1, "Probe#1.count prints as 0, expected 5"},
      // scene commands and expectations
      {&kRoom, "frames 1\nexpect enabled Probe#2 true\n", 1, "Twin#Probe is disabled"},
      {&kRoom, "frames 1\nexpect enabled Rows true\n", 2, "no component class Rows"},
      {&kRoom, "frames 1\nexpect count Rows/* 4\n", 1, "3 active objects match \"Rows/*\", expected 4"},
      {&kRoom, "frames 1\nexpect count Probe -1\n", 2, "expected a count >= 0"},
      {&kRoom, "frames 1\nset-layer Gate 32\n", 2, "a layer is a whole number from 0 to 31"},
      {&kRoom, "frames 1\ndestroy Nowhere\n", 2, "no scene object at \"Nowhere\""},
      {&kRoom, "frames 1\nexpect pixel 1 1 ffffff\n", 2, "this run has no window"},
      {&kRoom, "frames 1\nexpect drawn Canvas/Play\n", 2, "this run has no window"},
      {&kRoom, "frames 1\nawait trace \"never\" 0.5\n", 1, "no trace line matched \"never\" within 0.5 s"},
      {&kRoom, "await trace \"(\"\n", 2, "bad regular expression"},
      // faults and adverts
      {&kAds, "fault ads poster throw\n", 2, "unknown advert kind \"poster\""},
      {&kAds, "frames 1\nad interstitial loaded\nad interstitial loaded\n", 2, "no interstitial advert is waiting"},
      {&kAds,
       "frames 1\nad rewarded loaded\ncall Ads_Manager.UserChoseToWatchAd\nad rewarded earn\nad rewarded close\n"
       "ad rewarded earn\n",
       2, "no rewarded advert is showing and has not earned yet"},
      // record and replay
      {&kRoom, "replay /nonexistent/rec.txt\n", 2, "replay: cannot read /nonexistent/rec.txt"},
      {&kRoom, "record /nonexistent/dir/rec.txt\n", 2, "record: cannot write"},
  };
  for (const Case& c : cases) {
    // Each row gets its own run, so a destroyed object or a used advert cannot affect the next
    // row.
    RunResult r = runScript(c.script, words(*c.options));
    EXPECT_EQ(r.status, c.status) << c.script << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.script << r.err;
  }
}

// A static instance whose component was destroyed prints `destroyed`; one never set, `none`.
TEST(DriverSecondEdition, ADestroyedInstanceIsToldFromAnAbsentOne) {
  // Status 0 needs every expectation in the script to hold. The instance is checked alive,
  // straight after destroy and again a frame later, so `destroyed` must show at once and must
  // last. The pattern ~.* accepts whatever LevelComplete.instance prints.
  RunResult r = runScript(
      "frames 1\nexpect field GameManager.instance \"Game Manager#GameManager\"\nexpect field LevelComplete.instance "
      "~.*\ndestroy \"Game Manager\"\nexpect field GameManager.instance destroyed\nframes 1\n"
      "expect field GameManager.instance destroyed\n",
      words("--seed 2 --start-scene GamePlay"));
  EXPECT_EQ(r.status, 0) << r.err;
  // Without the GamePlay start scene nothing has set the instance by frame 1, which gives the
  // `none` case.
  RunResult never = runScript("frames 1\nexpect field GameManager.instance none\n", words("--seed 2"));
  EXPECT_EQ(never.status, 0) << never.err;
}

TEST(DriverSecondEdition, WaitsAddUpFromTheFrameStampedLast) {
  // The timescale line is there for its time stamp in the trace. Half a second is 30 frames at
  // 1/60 s, so both scripts must reach it after 60; a wait that ran one frame too many would move
  // the stamp.
  RunResult apart = runScript("wait 0.5\nwait 0.5\ntimescale 2\n", words("--seed 1"));
  RunResult whole = runScript("wait 1\ntimescale 2\n", words("--seed 1"));
  ASSERT_EQ(apart.status, 0) << apart.err;
  EXPECT_EQ(apart.trace, whole.trace);
  // The frame stamped 1.000 has run, so the next command happens at the next frame's stamp.
  EXPECT_NE(whole.trace.find("\n1.017 timescale 2\n"), std::string::npos) << whole.trace;
}

TEST(DriverSecondEdition, AJunitReportHasACaseForEachExpectation) {
  vktest::TempDir work("varnok-junit");
  const std::string report = (work.path / "report.xml").string();
  RunResult r = runScript("frames 1\nexpect scene Boot\nexpect trace \"scene.start <Boot>\"\n",
                          {"--seed", "1", "--report", "junit", report});
  EXPECT_EQ(r.status, 1);
  std::string xml = vktest::readText(report);
  EXPECT_NE(xml.find("s.vks\" tests=\"2\" failures=\"1\" errors=\"0\">"), std::string::npos) << xml;
  EXPECT_NE(xml.find("s.vks:2: expect scene Boot\" file="), std::string::npos) << xml;
  EXPECT_NE(xml.find("s.vks:3: expect trace &quot;scene.start &lt;Boot&gt;&quot;\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("<failure message=\"no trace line after the cursor matches"), std::string::npos) << xml;
  // The same path is used again, so the new report has to replace the old one. A line that cannot
  // run is written as an error element, not a failure, and the status is 2.
  RunResult bad = runScript("frames 1\nfly\n", {"--seed", "1", "--report", "junit", report});
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(vktest::readText(report).find("<error message=\"unknown command &quot;fly&quot;\""), std::string::npos);
  RunResult usage = runScript("frames 1\n", {"--report", "xml", report});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("--report takes junit FILE"), std::string::npos) << usage.err;
}

// A headless session recorded with --record replays to the same trace; recording the replay
// gives the same record back, input lines included (written by hand, as a trimmed bug report).
TEST(DriverSecondEdition, AReplayMatchesItsRecording) {
  vktest::TempDir work("varnok-replay");
  const std::string rec = (work.path / "rec.txt").string(), again = (work.path / "again.txt").string();
  // The quoted reason holds a #, which would begin a comment if the record dropped the quotes.
  const std::string script =
      "frames 1\nad rewarded loaded\ntap Watch\nframes 3\nad rewarded close\n"
      "ad small-banner fail-load \"No fill # today\"\nframes 2\n";
  const std::vector<std::string> options =
      words("--seed 1 --ads manual --scenes " VARNOK_TESTS_DIR "/scenes/driver --start-scene DriverAds");
  // Copies the shared options on each call, so one run's --record path does not leak into the
  // next.
  auto with = [&](std::initializer_list<std::string> more) {
    std::vector<std::string> o = options;
    o.insert(o.end(), more);
    return o;
  };
  RunResult first = runScript(script, with({"--record", rec}));
  ASSERT_EQ(first.status, 0) << first.err;
  // Makes sure the advert was really shown; otherwise two traces without it could match and prove
  // little.
  EXPECT_NE(first.trace.find("ads.rewarded.show"), std::string::npos) << first.trace;
  std::string record = vktest::readText(rec);
  EXPECT_NE(record.find("# varnok input record seed=1 dt=0.016666668 network=on ads=manual\n"), std::string::npos)
      << record;
  // The number before each input is the count of frames already run: 1, then 1 + 3 = 4, then 4 + 2
  // = 6 at the end.
  EXPECT_NE(record.find("\n1 ad rewarded loaded\n1 tap Watch\n4 ad rewarded close\n4 ad small-banner fail-load \"No "
                        "fill # today\"\n6 end\n"),
            std::string::npos)
      << record;
  // Run with the same seed, adverts and scenes as the first, because the record's header names the
  // seed and advert mode and a mismatch is refused, as shown further down.
  RunResult replayed = runScript("replay " + rec + "\n", with({"--record", again}));
  ASSERT_EQ(replayed.status, 0) << replayed.err;
  EXPECT_EQ(replayed.trace, first.trace);
  EXPECT_EQ(vktest::readText(again), record);

  // Input lines reach the kit's input at their frames and are recorded again as they were.
  std::ofstream(work.path / "hand.txt") << "3 input 0 1 0.25 0 1 0\n5 input 0 0 0 0 0 1\n7 input 0 0 0 0 0 0\n9 end\n";
  const std::string hand = (work.path / "hand.txt").string(), back = (work.path / "back.txt").string();
  RunResult played = runScript("replay " + hand + "\n", {"--seed", "2", "--start-scene", "GamePlay", "--record", back});
  ASSERT_EQ(played.status, 0) << played.err;
  std::string got = vktest::readText(back);
  // The header line is cut off first, as hand.txt has none. The last value, set at frame 5, is
  // back to 0 at frame 6, so the written line for frame 7 changes nothing and is not recorded
  // again.
  EXPECT_EQ(got.substr(got.find('\n') + 1), "3 input 0 1 0.25 0 1 0\n5 input 0 0 0 0 0 1\n6 input 0 0 0 0 0 0\n9 end\n")
      << "the jump is spent by the player in its frame";

  // A record of other options, or one that goes back in time, is refused with its line.
  RunResult other = runScript("replay " + rec + "\n", words("--seed 9 --ads manual"));
  EXPECT_EQ(other.status, 2);
  EXPECT_NE(other.err.find("rec.txt:1: recorded with seed=1"), std::string::npos) << other.err;
  // Overwrites the recording made above. The temporary stream is closed at the end of the
  // statement, so the file is complete before the run reads it.
  std::ofstream(work.path / "back.txt") << "5 tap Go\n2 tap Go\n";
  RunResult backwards = runScript("replay " + back + "\n", words("--seed 1"));
  EXPECT_NE(backwards.err.find("back.txt:2: frames go back in time"), std::string::npos) << backwards.err;
}

}  // namespace
