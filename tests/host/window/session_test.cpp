// Whole window sessions: `varnok play --script` on the scripts in tests/window_scripts, each
// checking the frames it draws. They need a display (CI gives them Xvfb) and skip without one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "host/window/window.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using vktest::readText;
using vktest::RunResult;

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
  return s;
}

// Runs tests/window_scripts/NAME.vks in a window, with `env` added to the environment. A failing
// run keeps its directory (screenshots, trace) for a look afterwards.
void runWindowScript(const std::string& name, const std::vector<std::string>& env = {}) {
  fs::path src = fs::path(VARNOK_TESTS_DIR) / "window_scripts" / (name + ".vks");
  fs::path work = fs::temp_directory_path() / ("varnok_window_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  std::string text = replaceAll(replaceAll(readText(src), "{tests}", VARNOK_TESTS_DIR), "{out}", work.string());
  std::ofstream(work / "script.vks") << text;
  std::vector<std::string> args{"play"};
  for (auto [flag, file] : {std::pair{"--script", "script.vks"},
                            {"--data-dir", "data"},
                            {"--trace", "trace.txt"},
                            {"--config", "settings.ini"}}) {
    args.push_back(flag);
    args.push_back((work / file).string());
  }
  args.insert(args.end(), {"--size", "1280x720"});
  if (text.rfind("#!", 0) == 0)
    for (std::string& w : vktest::words(text.substr(2, text.find('\n') - 2))) args.push_back(w);
  vktest::RunOptions options;
  options.setEnv = env;
  RunResult r = vktest::runBinary(args, options);
  EXPECT_EQ(r.status, 0) << r.err << "\n--- trace ---\n" << r.trace;
  // Every screenshot the script took is a real picture, not an empty file.
  for (auto& e : fs::directory_iterator(work))
    if (e.path().extension() == ".png") {
      EXPECT_GT(fs::file_size(e.path()), 2000u) << e.path();
    }
  if (r.status == 0 && !::testing::Test::HasFailure()) fs::remove_all(work);
}

class WindowScript : public ::testing::TestWithParam<std::string> {};

TEST_P(WindowScript, RunsToItsEnd) {
  if (!vk::Window::displayAvailable()) GTEST_SKIP() << "no display";
  runWindowScript(GetParam());
}

// The renderer keeps to what OpenGL ES 3.0 also runs: the same frames under an ES context.
TEST(WindowSession, TheSameFramesUnderOpenGlEs) {
  if (!vk::Window::displayAvailable()) GTEST_SKIP() << "no display";
  runWindowScript("shapes", {"VARNOK_GLES=1"});
}

std::vector<std::string> scripts() {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(fs::path(VARNOK_TESTS_DIR) / "window_scripts"))
    if (e.path().extension() == ".vks") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(All, WindowScript, ::testing::ValuesIn(scripts()),
                         [](const ::testing::TestParamInfo<std::string>& p) {
                           return std::regex_replace(p.param, std::regex("[^A-Za-z0-9]"), "_");
                         });

TEST(WindowSession, HeadlessRunsRefuseScreenshotsWithAClearError) {
  vktest::TempDir work("varnok-headless-shot");
  RunResult r = vktest::runScript("frames 1\nscreenshot " + (work.path / "x.png").string() + "\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("no window"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(work.path / "x.png"));
}

// The player's session: real time paces the frames, and closing the window (here the desktop's
// terminate request, which SDL turns into the same quit event) ends it through the game's quit.
TEST(WindowSession, APlayerSessionRunsInRealTimeAndQuitsCleanly) {
  if (!vk::Window::displayAvailable()) GTEST_SKIP() << "no display";
  vktest::TempDir work("varnok-play");
  vktest::RunOptions closeAfter;
  closeAfter.stopAfter = 2.5;
  RunResult r =
      vktest::runBinary({"play", "--data-dir", (work.path / "d").string(), "--trace",
                         (work.path / "trace.txt").string(), "--config", (work.path / "settings.ini").string()},
                        closeAfter);
  EXPECT_TRUE(r.stopped) << "it ran until asked to stop: " << r.err;
  EXPECT_EQ(r.status, 0) << "a desktop quit is a clean end: " << r.err;
  const std::string& trace = r.trace;
  EXPECT_NE(trace.find("scene.start Boot"), std::string::npos) << trace;
  auto quit = trace.find(" app.quit");
  ASSERT_NE(quit, std::string::npos) << trace;
  // Stamped in game seconds: never ahead of the 2.5 s of wall time it ran, so not a burst of
  // frames. How far behind it falls is the machine's business: the first frames load the scene's
  // models, and the loop deliberately lets the game clock fall behind rather than run more than
  // four steps a frame (under an emulator, or a sanitizer on a loaded machine, the first frame
  // may not even be done), so only the upper bound is checked.
  double at = std::stod(trace.substr(trace.rfind('\n', quit) + 1));
  EXPECT_GE(at, 0.0);
  EXPECT_LT(at, 3.0);
  EXPECT_TRUE(fs::exists(work.path / "settings.ini")) << "a first run leaves a settings template";
}

}  // namespace
