/*
 * Runs the built program twice through the shell, with one script and one seed but separate output
 * directories and environments. Each run's exit code, standard error and trace are gathered in a
 * Session. The sound log is looked for on standard error, apart from the trace on which the two
 * runs are compared.
 */
#if VARNOK_HAS_WINDOW
// A whole level in a window with sound on OpenAL's null driver (no output, the same code path as a
// sound card), against the same session without a device: the sounds follow the game, and the
// game's trace does not change by a byte.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/window/window.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Session {
  int rc;
  std::string err, trace;
};

Session play(const fs::path& work, const std::string& tag, const std::string& env) {
  fs::path dir = work / tag;
  fs::create_directories(dir);
  std::string cmd = env + " " + std::string(VARNOK_BIN) + " play --start-scene GamePlay --seed 11 --script " +
                    (work / "s.vks").string() + " --data-dir " + (dir / "data").string() + " --trace " +
                    (dir / "trace.txt").string() + " --config " + (dir / "settings.ini").string() +
                    " --size 640x360 2>" + (dir / "err.txt").string();
  int st = std::system(cmd.c_str());
  // system() returns a wait status that has to be unpacked. A shell that did not exit normally
  // gives -1, so it cannot pass for a success.
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, slurp(dir / "err.txt"), slurp(dir / "trace.txt")};
}

TEST(SoundSession, ALevelSoundsItsEventsAndLeavesTheTraceAsItWas) {
  if (!vk::Window::displayAvailable()) GTEST_SKIP() << "no display";
  fs::path work = fs::temp_directory_path() / ("varnok_sound_" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  std::ofstream(work / "s.vks") << "frames 240\n"
                                   "click 0.953 0.083\n"  // the pause button
                                   "frames 30\n"
                                   "expect active GameManager.pauseMenu true\n"
                                   "call GameManager.OnResumeClick\n"
                                   "frames 30\n"
                                   "kill-all\n"
                                   "frames 360\n";
  Session loud = play(work, "loud", "ALSOFT_DRIVERS=null VARNOK_SOUND_LOG=1");
  Session silent = play(work, "silent", "ALSOFT_DRIVERS= PULSE_SERVER= XDG_RUNTIME_DIR=/nonexistent");
  // Asserted before the traces are compared, since two runs that failed early could both leave an
  // empty trace and count as equal.
  ASSERT_EQ(loud.rc, 0) << loud.err;
  ASSERT_EQ(silent.rc, 0) << silent.err;
  // Shows that the loud run did open a device. Otherwise two silent runs would be compared and
  // equal traces would prove nothing.
  EXPECT_EQ(loud.err.find("no sound"), std::string::npos) << loud.err;
  for (const char* heard : {"sound loop-on ambient", "sound play click", "sound pause", "sound resume",
                            "sound play gun_carbine gain 1 at ", "sound play enemy_death", "sound play complete"})
    EXPECT_NE(loud.err.find(heard), std::string::npos) << heard << "\n" << loud.err;
  EXPECT_EQ(loud.err.find("music_menu"), std::string::npos) << "no menu music in a level";
  EXPECT_EQ(loud.trace, silent.trace);
  if (!::testing::Test::HasFailure()) fs::remove_all(work);
}

}  // namespace
#endif
