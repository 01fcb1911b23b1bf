// The driver's touches and `show rect` through `varnok run`: they measure in the virtual screen
// that --size sets, with the reference screen fitted into it scaled and centred.
#include <gtest/gtest.h>

#include <string>

#include "support/run_binary.h"

namespace {

using vktest::RunResult;
using vktest::runScript;
using vktest::words;

// The menu's Settings button (60,600 200x70 on the reference screen) as each screen shows it,
// and a touch at the middle of what `show rect` printed opens the settings panel.
TEST(UiCommands, ShowRectAndTouchAgreeOnEveryScreen) {
  struct Case {
    const char* size;
    const char* rect;
    const char* middle;
  };
  for (Case c :
       {Case{"1280x720", "60 600 200 70", "160 635"}, Case{"640x360", "30 300 100 35", "80 317"},
        Case{"1000x1000", "46.875 687.5 156.25 54.6875", "125 715"}, Case{"2560x720", "700 600 200 70", "800 635"}}) {
    std::string script = std::string("frames 1\nshow rect Canvas/MainMenu/MainPanel/Settings\ntouch ") + c.middle +
                         "\nexpect active GuiManager.settingPanel true\n";
    RunResult r = runScript(script, words(std::string("--start-scene MainMenu --ads none --size ") + c.size));
    EXPECT_EQ(r.status, 0) << c.size << ": " << r.err;
    EXPECT_EQ(r.out, std::string(c.rect) + "\n") << c.size;
  }
}

TEST(UiCommands, BadTouchesAndSizesAreScriptErrorsNamingTheProblem) {
  struct Case {
    const char* script;
    const char* options;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"frames 1\ntouch 1280 10\n", "", 2, "X 1280 is outside the 1280x720 screen"},
      {"frames 1\ntouch 0.5 1.0\n", "", 2, "Y 1.0 is outside the 1280x720 screen"},
      {"frames 1\ntouch 10 -1\n", "--size 800x600", 2, "Y -1 is outside the 800x600 screen"},
      {"frames 1\ntouch left 10\n", "", 2, "expected pixels or a fraction for X, got \"left\""},
      {"frames 1\ntouch-move 5 5\n", "", 2, "no finger is down"},
      {"frames 1\ntouch-up\n", "", 2, "no finger is down"},
      {"frames 1\ntouch-down 5 5\ntouch-down 6 6\n", "", 2, "a finger is already down"},
      {"frames 1\nshow rect Canvas\n", "", 2, "\"Canvas\" has no UiRect"},
      {"frames 1\nshow rect Nowhere\n", "", 2, "no scene object at \"Nowhere\""},
      {"frames 1\n", "--size 800", 2, "--size needs WIDTHxHEIGHT"},
      {"frames 1\n", "--size 0x600", 2, "--size needs WIDTHxHEIGHT"},
      {"frames 1\n", "--size 800x600x2", 2, "--size needs WIDTHxHEIGHT"},
      // nothing under the finger, or a covered button: no error, nothing pressed
      {"frames 1\ntouch 0.99 0.3\nexpect active GuiManager.settingPanel false\n", "", 0, ""},
  };
  for (const Case& c : cases) {
    RunResult r = runScript(c.script, words(std::string("--start-scene MainMenu --ads none ") + c.options));
    EXPECT_EQ(r.status, c.status) << c.script << c.options << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.script << c.options << ": " << r.err;
  }
}

}  // namespace
