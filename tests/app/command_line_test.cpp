// The command line: one option table for play, run and autoplay. Spellings, bounds and exit
// statuses are what scripts and other people's tests rely on.
#include "app/command_line.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Parses with a fixed set-up, so that no result depends on the real clock: a command line without
// --seed gets 77. `args` holds no program name; its first word is already a subcommand or an
// option.
vk::CommandLine parse(std::vector<std::string> args) {
  vk::CommandLineSetup setup;
  setup.assets = VARNOK_ASSETS;
  setup.version = "varnok 9";
  setup.clockSeed = 77;
  return vk::parseCommandLine(args, setup);
}

// One bound for every subcommand that takes --dt: out of it is a usage error naming the bound.
TEST(CommandLine, TheFrameLengthHasOneBound) {
  // Values on both sides of (0, 1], with 1.0001 just past the closed end. The nan needs its own
  // entry because every ordered comparison with it is false: a check written as `dt <= 0 || dt >
  // 1` would let it through.
  const char* outside[] = {"0", "-0.01", "1.0001", "2", "1e300", "nan", "inf", "x", ""};
  for (const char* sub : {"run", "autoplay", "play"}) {
    for (const char* dt : outside) {
      std::vector<std::string> args = {sub};
      // Run needs its script word here, or the missing SCRIPT could be the error that is reported
      // in place of the bound.
      if (std::string(sub) == "run") args.push_back("s.vks");
      args.insert(args.end(), {"--dt", dt});
      vk::CommandLine cl = parse(args);
      ASSERT_TRUE(cl.exitStatus) << sub << " --dt " << dt;
      EXPECT_EQ(*cl.exitStatus, 2) << sub << " --dt " << dt;
      // rfind from position 0 can match only at the very start, which makes this a prefix test:
      // the usage text after the message may change freely.
      EXPECT_EQ(cl.output.rfind("varnok: --dt needs a number of seconds in (0, 1]\nusage: ", 0), 0u) << cl.output;
    }
    for (double dt : {0.001, 0.5, 1.0}) {
      std::vector<std::string> args = {sub};
      if (std::string(sub) == "run") args.push_back("s.vks");
      // std::to_string writes six decimals, so 0.001 becomes 0.001000 and reads back as the same
      // double. A value such as 0.0000001 would turn into 0.000000 and be refused.
      args.insert(args.end(), {"--dt", std::to_string(dt)});
      vk::CommandLine cl = parse(args);
      EXPECT_FALSE(cl.exitStatus) << sub << " --dt " << dt << ": " << cl.output;
      // Autoplay keeps its frame length in its own options; run and play share the driver's engine
      // options.
      EXPECT_DOUBLE_EQ(std::string(sub) == "autoplay" ? cl.autoplay.dt : cl.driver.engine.dt, dt);
    }
  }
}

// Every spelling a script uses today lands in the options of the host or tool that runs.
TEST(CommandLine, EverySpellingLandsInItsOption) {
  const std::string scenes = VARNOK_TESTS_DIR "/scenes";
  // 18446744073709551615 is 2^64 - 1, the largest value an unsigned 64-bit seed can hold. It has
  // to be accepted even though the later --seed replaces it.
  vk::CommandLine run = parse({"run",       "-",    "--data-dir", "/tmp/d", "--seed",        "18446744073709551615",
                               "--network", "off",  "--ads",      "manual", "--start-scene", "GamePlay",
                               "--scenes",  scenes, "--scenes",   scenes,   "--trace",       "-",
                               "--dt",      "0.01", "--seed",     "4"});
  ASSERT_FALSE(run.exitStatus) << run.output;
  EXPECT_EQ(run.command, vk::Subcommand::Run);
  EXPECT_EQ(run.script, "-");
  EXPECT_EQ(run.driver.engine.dataDir, "/tmp/d");
  EXPECT_EQ(run.driver.engine.seed, 4u);  // the last one counts
  EXPECT_FALSE(run.driver.engine.network);
  EXPECT_EQ(run.driver.engine.adsMode, "manual");
  EXPECT_EQ(run.driver.startScene, "GamePlay");
  EXPECT_EQ(run.driver.engine.sceneDirs.size(), 3u);  // the built-in scenes, then each --scenes
  EXPECT_EQ(run.driver.tracePath, "-");
  EXPECT_EQ(run.driver.names.scenes.boot, "Boot");

  vk::CommandLine bot = parse({"autoplay", "--levels", "2", "--seed", "9", "--ads", "none", "--network-flaps",
                               "--replay-check", "--no-progress", "--trace", "t"});
  ASSERT_FALSE(bot.exitStatus) << bot.output;
  EXPECT_EQ(bot.autoplay.levels, 2);
  EXPECT_EQ(bot.autoplay.seed, 9u);
  EXPECT_EQ(bot.autoplay.adsMode, "none");
  EXPECT_TRUE(bot.autoplay.networkFlaps && bot.autoplay.replayCheck);
  EXPECT_EQ(bot.autoplay.progress, nullptr);
  EXPECT_TRUE(bot.autoplay.dataDir.empty());  // a fresh installation
  EXPECT_EQ(bot.autoplay.tracePath, "t");

  // Play takes the session's options anywhere and hands the rest to the window, in order.
  vk::CommandLine play = parse({"--seed", "3", "play", "--size", "800x600", "--network", "off", "--fov", "-5"});
  ASSERT_FALSE(play.exitStatus) << play.output;
  EXPECT_EQ(play.command, vk::Subcommand::Play);
  EXPECT_EQ(play.driver.engine.seed, 3u);
  EXPECT_FALSE(play.driver.engine.network);
  // The -5 begins with a dash but is the value of --fov, so it must stay right behind it. The
  // --network pair is taken out from between the two window options without disturbing their
  // order.
  EXPECT_EQ(play.windowArgs, (std::vector<std::string>{"--size", "800x600", "--fov", "-5"}));
  vk::CommandLine bare = parse({});
  ASSERT_FALSE(bare.exitStatus);
  EXPECT_EQ(bare.driver.engine.seed, 77u);  // from the clock
}

TEST(CommandLine, BadWordsAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Two rows use options that exist elsewhere: --levels belongs to autoplay and --start-scene to
  // run. Each must be refused as unknown under a subcommand that does not take it.
  const Case cases[] = {
      {{"fly"}, "unknown command fly"},
      {{"run"}, "SCRIPT is required"},
      {{"run", "s", "extra"}, "unknown option extra"},
      {{"run", "s", "--levels", "3"}, "unknown option --levels"},
      {{"run", "s", "--seed", "-1"}, "--seed needs a non-negative integer"},
      {{"run", "s", "--network", "maybe"}, "--network takes on or off"},
      {{"run", "s", "--scenes", "/no/such/dir"}, "--scenes: no directory /no/such/dir"},
      {{"autoplay", "--ads", "sometimes"}, "--ads takes auto, manual or none"},
      {{"autoplay", "--levels", "0"}, "--levels needs a whole number from 1 to 10000000"},
      {{"autoplay", "--start-scene", "X"}, "unknown option --start-scene"},
  };
  for (const Case& c : cases) {
    vk::CommandLine cl = parse(c.args);
    ASSERT_TRUE(cl.exitStatus) << c.message;
    EXPECT_EQ(*cl.exitStatus, 2) << c.message;
    // The newline straight after the message makes the whole first line count, so a longer message
    // with the same beginning fails.
    EXPECT_EQ(cl.output.rfind(std::string("varnok: ") + c.message + "\nusage: varnok", 0), 0u) << cl.output;
  }
}

// Through the program itself: every subcommand answers --help and --version with status 0, and
// its help lists each option of the table that it takes.
TEST(CommandLine, EverySubcommandAnswersHelpAndVersion) {
  // The process id keeps test processes that run at the same time from sharing the output file.
  auto dir = std::filesystem::temp_directory_path() / ("varnok-cli-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  struct Sub {
    const char* words;
    vk::Subcommand command;
  };
  // The first row has no subcommand at all and must give the help of play.
  for (Sub sub : {Sub{"", vk::Subcommand::Play}, Sub{"play", vk::Subcommand::Play}, Sub{"run", vk::Subcommand::Run},
                  Sub{"autoplay", vk::Subcommand::Autoplay}}) {
    for (const char* flag : {"--help", "--version"}) {
      std::string out = (dir / "out").string();
      // The shell applies redirections from left to right: standard output goes to the file first,
      // then standard error follows it there. The other way round, errors would miss the file.
      std::string cmd = std::string(VARNOK_BIN) + " " + sub.words + " " + flag + " >" + out + " 2>&1";
      int rc = std::system(cmd.c_str());
      // std::system returns a wait status, not an exit code, and WEXITSTATUS has a meaning only
      // once WIFEXITED holds.
      ASSERT_TRUE(WIFEXITED(rc)) << cmd;
      EXPECT_EQ(WEXITSTATUS(rc), 0) << cmd;
      std::ifstream in(out);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (std::string(flag) == "--version") {
        EXPECT_EQ(text.rfind("varnok ", 0), 0u) << cmd << ": " << text;
        continue;
      }
      for (const vk::OptionSpec& o : vk::commandLineOptions()) {
        // `commands` is a set of bits, one for each subcommand that takes the option.
        bool takes = o.commands & unsigned(sub.command);
        // Compared in both directions: an option missing from the help fails, and so does one
        // listed under a subcommand that does not take it. The two spaces before the name and the
        // space or newline after it keep a name from being found as the beginning of a longer one.
        EXPECT_EQ(text.find(std::string("  ") + o.name + " ") != std::string::npos ||
                      text.find(std::string("  ") + o.name + "\n") != std::string::npos,
                  takes)
            << cmd << " and " << o.name << ":\n"
            << text;
      }
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
