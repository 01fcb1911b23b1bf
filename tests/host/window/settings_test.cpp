/*
 * Checks window settings in three forms, single values through applySetting, a file through
 * loadSettings and command-line arguments through applyOptions, and then how a window is fitted to
 * its display. Refusals come back as a string that is empty on success, while problems that do not
 * stop a run are added to a warnings vector the caller passes in. The file tests share a fixture
 * whose directory is empty until a test writes the file or loadSettings creates it.
 */
#include "host/window/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The process id keeps test processes running side by side out of each other's directory. It is
// removed before each test as well as after, so that leftovers of a killed run cannot stand in for
// a missing file.
struct SettingsFile : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("varnok_settings_" + std::to_string(::getpid()));
  fs::path file = dir / "varnok" / "settings.ini";
  void SetUp() override { fs::remove_all(dir); }
  void TearDown() override { fs::remove_all(dir); }
  // An ofstream does not create directories, so the parent has to come first. The unnamed stream
  // closes at the end of its statement, so the text is complete before a load reads it.
  void write(const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  std::string read() {
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST(Settings, ValuesAreCheckedOneByOne) {
  struct Case {
    const char* name;
    const char* value;
    bool ok;
  };
  // For fov, 0 passes although 10 is refused, so zero is a value of its own and not the low end of
  // a range. Unknown names such as key_dance and volume are refused in the same way as bad values.
  for (const Case& c : {Case{"fullscreen", "on", true},
                        {"fullscreen", "maybe", false},
                        {"size", "1600x900", true},
                        {"size", "10x10", false},
                        {"size", "1600", false},
                        {"mouse_sensitivity", "2.5", true},
                        {"mouse_sensitivity", "-1", false},
                        {"fov", "0", true},
                        {"fov", "75", true},
                        {"fov", "10", false},
                        {"frame_cap", "144", true},
                        {"frame_cap", "1.5", false},
                        {"key_jump", "Shift", true},
                        {"key_jump", "Hyper", false},
                        {"key_dance", "D", false},
                        {"volume", "1", false}}) {
    vk::WindowSettings s;
    EXPECT_EQ(vk::applySetting(s, c.name, c.value).empty(), c.ok) << c.name << " = " << c.value;
  }
  vk::WindowSettings s;
  vk::applySetting(s, "size", "1600x900");
  vk::applySetting(s, "key_fire", "space");
  EXPECT_EQ(s.width, 1600);
  EXPECT_EQ(s.height, 900);
  EXPECT_EQ(s.key(vk::Action::Fire), vk::Key::Space);
  // A refused value must leave its field alone: after 10x10 the width is still the default 1280.
  vk::WindowSettings kept;
  vk::applySetting(kept, "size", "10x10");
  EXPECT_EQ(kept.width, 1280);
}

TEST_F(SettingsFile, AMissingFileBecomesATemplateThatReadsAsTheDefaults) {
  std::vector<std::string> warnings;
  vk::WindowSettings s = vk::loadSettings(file, warnings);
  EXPECT_TRUE(warnings.empty());
  ASSERT_TRUE(fs::exists(file));
  EXPECT_NE(read().find("# key_pause = Escape"), std::string::npos);
  // The second load reads the template the first one wrote. Its key_pause line is commented out,
  // so it documents the default without setting it.
  vk::WindowSettings again = vk::loadSettings(file, warnings);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(again.width, s.width);
  EXPECT_EQ(again.keys, s.keys);
}

TEST_F(SettingsFile, BadLinesAreNamedAndTheFileIsNeverRewritten) {
  const std::string text = "# mine\nfullscreen = on\nsize = huge\nnonsense\nmouse_sensitivity=3\nkey_pause = P\n";
  write(text);
  std::vector<std::string> warnings;
  vk::WindowSettings s = vk::loadSettings(file, warnings);
  EXPECT_TRUE(s.fullscreen);
  EXPECT_EQ(s.width, 1280);
  EXPECT_EQ(s.mouseSensitivity, 3);
  EXPECT_EQ(s.key(vk::Action::Pause), vk::Key::P);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("settings.ini:3:"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("settings.ini:4:"), std::string::npos) << warnings[1];
  EXPECT_EQ(read(), text);
}

TEST_F(SettingsFile, OptionsWinOverTheFileAndTheRestIsLeft) {
  write("fullscreen = on\nfov = 70\n");
  std::vector<std::string> args = {"--script", "x.vks",  "--config", file.string(), "--windowed", "--size",
                                   "800x600",  "--bind", "jump=J",   "--invert-y",  "--vsync",    "off"};
  vk::WindowSettings s;
  std::vector<std::string> warnings;
  // The file turns fullscreen on and --windowed turns it off again, while the fov of 70, which no
  // option touches, stays as the file set it.
  EXPECT_EQ(vk::applyOptions(s, args, warnings), "");
  EXPECT_FALSE(s.fullscreen);
  EXPECT_EQ(s.fieldOfView, 70);
  EXPECT_EQ(s.width, 800);
  EXPECT_EQ(s.key(vk::Action::Jump), vk::Key::J);
  EXPECT_TRUE(s.invertY);
  EXPECT_FALSE(s.vsync);
  // applyOptions removes the arguments it has used, each with its value, and leaves the others in
  // their order for the caller.
  EXPECT_EQ(args, (std::vector<std::string>{"--script", "x.vks"}));

  for (std::vector<std::string> bad :
       {std::vector<std::string>{"--size"}, {"--size", "big"}, {"--bind", "jump"}, {"--fov", "500"}, {"--config"}}) {
    // Copied first because applyOptions edits the vector it is given, and the failure message
    // still needs the option's name.
    std::string first = bad[0];
    EXPECT_NE(vk::applyOptions(s, bad, warnings), "") << first;
  }
}

TEST_F(SettingsFile, AByteOrderMarkIsNotPartOfTheFirstName) {
  // The literal is split after the mark because a hex escape takes in every hex digit that
  // follows, and the f of fullscreen is one.
  write(
      "\xEF\xBB\xBF"
      "fullscreen = on\nsize = 1600x900\n");
  std::vector<std::string> warnings;
  vk::WindowSettings s = vk::loadSettings(file, warnings);
  EXPECT_TRUE(warnings.empty()) << warnings[0];
  EXPECT_TRUE(s.fullscreen);
  EXPECT_EQ(s.width, 1600);
}

TEST_F(SettingsFile, TwoActionsOnOneKeyGiveAWarningFromTheFileOrTheOptions) {
  // One binding comes from the file and the other from an option, so the clash exists only once
  // both are applied. It is a warning, not an error: the options are still accepted.
  write("key_jump = F\n");
  std::vector<std::string> args = {"--config", file.string(), "--bind", "fire=F"};
  vk::WindowSettings s;
  std::vector<std::string> warnings;
  ASSERT_EQ(vk::applyOptions(s, args, warnings), "");
  ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(warnings);
  EXPECT_NE(warnings[0].find("key_jump and key_fire are both F"), std::string::npos) << warnings[0];

  vk::WindowSettings defaults;
  EXPECT_TRUE(vk::keyClashes(defaults).empty()) << vk::keyClashes(defaults)[0];
}

TEST(Settings, AWindowLargerThanTheDisplayIsShrunkToFitWithAWarning) {
  struct Case {
    int w, h, dw, dh, outW, outH;
    bool warns;
  };
  // Each side is cut on its own and the shape is not kept: 2000x600 on a 1920x1080 display becomes
  // 1920x600. A display size of 0x0 sets no limit and gives no warning.
  for (Case c : {Case{1280, 720, 1920, 1080, 1280, 720, false}, Case{1920, 1080, 1920, 1080, 1920, 1080, false},
                 Case{3840, 2160, 1920, 1080, 1920, 1080, true}, Case{2000, 600, 1920, 1080, 1920, 600, true},
                 Case{800, 1200, 1920, 1080, 800, 1080, true}, Case{3840, 2160, 0, 0, 3840, 2160, false}}) {
    int w = c.w, h = c.h;
    std::string warning = vk::fitToDisplay(w, h, c.dw, c.dh);
    EXPECT_EQ(w, c.outW) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.outH) << c.w << "x" << c.h;
    EXPECT_EQ(!warning.empty(), c.warns) << warning;
  }
  int w = 3840, h = 2160;
  EXPECT_EQ(vk::fitToDisplay(w, h, 1920, 1080),
            "size 3840x2160 is larger than the display (1920x1080); the window opens at 1920x1080");
}

}  // namespace
