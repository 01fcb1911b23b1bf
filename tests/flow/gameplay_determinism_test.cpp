// A level played twice with the same seed gives the same trace byte for byte: enemies' shots,
// auto-fire, kills, the death fade and the completion all run on the engine's clock and its one
// seeded random generator.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string playLevel(const std::filesystem::path& dir, const std::string& name) {
  std::filesystem::create_directories(dir / name);
  std::ofstream(dir / "s.vks") << "wait 1\naim 0\nwait 3\nkill-all\nwait 4.5\ndie\nwait 2\n";
  std::string cmd = std::string(VARNOK_BIN) + " run " + (dir / "s.vks").string() +
                    " --start-scene GamePlay --seed 11 --data-dir " + (dir / name).string() + " --trace " +
                    (dir / name / "trace").string();
  int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
  std::ifstream in(dir / name / "trace");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(GameplayDeterminism, TheSameSeedPlaysTheSameLevel) {
  auto dir = std::filesystem::temp_directory_path() / ("varnok-determinism-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::string a = playLevel(dir, "a"), b = playLevel(dir, "b");
  EXPECT_NE(a.find("pref coin_collect 500"), std::string::npos) << a;
  EXPECT_EQ(a, b);
  std::filesystem::remove_all(dir);
}

}  // namespace
