// A window session recorded with --record replays headless to the same trace: the player's
// clicks (pressed at a frame's hand-off) and the game keys (handlers the window calls) come back
// at their frames, so a player's bug report can be played again exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/window/window.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using vktest::RunResult;

struct Case {
  const char* name;
  const char* options;  // besides seed, data and trace
  const char* script;
  const char* recorded;  // a line the record must hold
};

TEST(WindowRecord, ReplaysHeadlessToTheSameTrace) {
  if (!vk::Window::displayAvailable()) GTEST_SKIP() << "no display";
  const Case cases[] = {
      {"menu click", "", "wait 4\nframes 2\nclick 640 265\nframes 3\n", "click Canvas/MainMenu/MainPanel/Play"},
      {"pause key", "--start-scene GamePlay", "frames 30\npress Escape\nframes 2\npress Escape\nframes 5\n",
       "call GameManager.OnPauseClick"},
  };
  for (const Case& c : cases) {
    vktest::TempDir work("varnok-record");
    std::ofstream(work.path / "s.vks") << c.script;
    std::ofstream(work.path / "r.vks") << "replay " << (work.path / "rec.txt").string() << "\n";
    // The same options for both runs, each with a store and a trace of its own.
    auto run = [&](std::vector<std::string> args, const std::string& tag) {
      for (const std::string& w : vktest::words(std::string("--seed 4 ") + c.options)) args.push_back(w);
      args.insert(args.end(), {"--data-dir", (work.path / (tag + "-data")).string(), "--trace",
                               (work.path / (tag + "-trace.txt")).string()});
      return args;
    };
    std::vector<std::string> window =
        run({"play", "--script", (work.path / "s.vks").string(), "--record", (work.path / "rec.txt").string()}, "w");
    RunResult w = vktest::runBinary(window);
    ASSERT_EQ(w.status, 0) << c.name << ": " << w.err;
    std::string record = vktest::readText(work.path / "rec.txt");
    EXPECT_NE(record.find(c.recorded), std::string::npos) << c.name << ":\n" << record;
    RunResult h = vktest::runBinary(run({"run", (work.path / "r.vks").string()}, "h"));
    ASSERT_EQ(h.status, 0) << c.name << ": " << h.err;
    EXPECT_EQ(h.trace, w.trace) << c.name;
    EXPECT_NE(w.trace.find("scene.start"), std::string::npos) << c.name;
  }
}

}  // namespace
