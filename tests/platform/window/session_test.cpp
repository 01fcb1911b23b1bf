#if VARNOK_HAS_WINDOW
// Whole window sessions: `varnok play --script` on the scripts in tests/window_scripts, each
// checking the frames it draws. They need a display (CI gives them Xvfb) and skip without one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "host/window/window.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
  return s;
}

int run(const std::string& cmd) {
  int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Runs tests/window_scripts/NAME.vks in a window; `env` goes before the command.
void runWindowScript(const std::string& name, const std::string& env = "") {
  fs::path src = fs::path(VARNOK_TESTS_DIR) / "window_scripts" / (name + ".vks");
  fs::path work = fs::temp_directory_path() / ("varnok_window_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  std::string text = replaceAll(replaceAll(slurp(src), "{tests}", VARNOK_TESTS_DIR), "{out}", work.string());
  std::ofstream(work / "script.vks") << text;
  std::string options;
  if (text.rfind("#!", 0) == 0) options = text.substr(2, text.find('\n') - 2);
  std::string cmd = env + " " + std::string(VARNOK_BIN) + " play --script " + (work / "script.vks").string() +
                    " --data-dir " + (work / "data").string() + " --trace " + (work / "trace.txt").string() +
                    " --config " + (work / "settings.ini").string() + " --size 1280x720 " + options + " 2>" +
                    (work / "err.txt").string();
  int rc = run(cmd);
  EXPECT_EQ(rc, 0) << slurp(work / "err.txt") << "\n--- trace ---\n" << slurp(work / "trace.txt");
  // Every screenshot the script took is a real picture, not an empty file.
  for (auto& e : fs::directory_iterator(work))
    if (e.path().extension() == ".png") {
      EXPECT_GT(fs::file_size(e.path()), 2000u) << e.path();
    }
  if (rc == 0 && !::testing::Test::HasFailure()) fs::remove_all(work);
}

class WindowScript : public ::testing::TestWithParam<std::string> {};

TEST_P(WindowScript, RunsToItsEnd) {
  if (!vk::Window::displayAvailable()) GTEST_SKIP() << "no display";
  runWindowScript(GetParam());
}

// The renderer keeps to what OpenGL ES 3.0 also runs: the same frames under an ES context.
TEST(WindowSession, TheSameFramesUnderOpenGlEs) {
  if (!vk::Window::displayAvailable()) GTEST_SKIP() << "no display";
  runWindowScript("shapes", "VARNOK_GLES=1");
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
  fs::path work = fs::temp_directory_path() / ("varnok_headless_shot_" + std::to_string(::getpid()));
  fs::create_directories(work);
  std::ofstream(work / "s.vks") << "frames 1\nscreenshot " << (work / "x.png").string() << "\n";
  int rc = run(std::string(VARNOK_BIN) + " run " + (work / "s.vks").string() + " --data-dir " + (work / "d").string() +
               " --trace " + (work / "t.txt").string() + " 2>" + (work / "err.txt").string());
  EXPECT_EQ(rc, 2);
  EXPECT_NE(slurp(work / "err.txt").find("no window"), std::string::npos) << slurp(work / "err.txt");
  EXPECT_FALSE(fs::exists(work / "x.png"));
  fs::remove_all(work);
}

}  // namespace
#endif

#if VARNOK_HAS_WINDOW
namespace {

// The player's session: real time paces the frames, and closing the window (here the desktop's
// terminate request, which SDL turns into the same quit event) ends it through the game's quit.
TEST(WindowSession, APlayerSessionRunsInRealTimeAndQuitsCleanly) {
  if (!vk::Window::displayAvailable()) GTEST_SKIP() << "no display";
  fs::path work = fs::temp_directory_path() / ("varnok_play_" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  int rc = run("timeout -s TERM 2.5 " + std::string(VARNOK_BIN) + " play --data-dir " + (work / "d").string() +
               " --trace " + (work / "trace.txt").string() + " --config " + (work / "settings.ini").string() +
               " 2>" + (work / "err.txt").string());
  EXPECT_EQ(rc, 124) << "timeout had to ask it to stop: " << slurp(work / "err.txt");
  std::string trace = slurp(work / "trace.txt");
  EXPECT_NE(trace.find("scene.start Boot"), std::string::npos) << trace;
  auto quit = trace.find(" app.quit");
  ASSERT_NE(quit, std::string::npos) << trace;
  // Stamped in game seconds: about the 2.5 s of wall time it ran, not a burst of frames.
  double at = std::stod(trace.substr(trace.rfind('\n', quit) + 1));
  EXPECT_GT(at, 1.0);
  EXPECT_LT(at, 3.0);
  EXPECT_TRUE(fs::exists(work / "settings.ini")) << "a first run leaves a settings template";
  fs::remove_all(work);
}

}  // namespace
#endif
