// The player's window settings: display, mouse, camera, frame pacing and key bindings.
//
// Every setting is described once in settingTable() (name, default, meaning), read from a small
// "name = value" file in the XDG config directory ($XDG_CONFIG_HOME/varnok/settings.ini, else
// ~/.config/varnok/settings.ini) and then from command-line options, which win. These are not
// game progress: the progress store's keys are fixed and never hold them. A bad line or option
// value keeps the default and says so (a message naming the file and line); the file is only
// ever written when it does not exist yet, as a commented template, so nothing a player wrote
// is lost.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/window/input.h"

namespace vk {

enum class Action : uint8_t {
  Forward,
  Back,
  Left,
  Right,
  Jump,
  Fire,
  Pause,
  SlowMotion,
  DebugDraw,
  Screenshot,
  Fullscreen,
  Count
};

struct WindowSettings {
  bool fullscreen = false;
  int width = 1280, height = 720;
  float mouseSensitivity = 1.0f;  // degrees of turn per 10 pixels of mouse travel
  bool invertY = false;
  float fieldOfView = 0;  // degrees; 0 keeps each camera's own
  int frameCap = 60;      // frames drawn a second when vsync is off; 0: one per game step
  bool vsync = true;
  bool pauseOnFocusLoss = true;
  std::array<Key, size_t(Action::Count)> keys{Key::W,      Key::S, Key::A,  Key::D,   Key::Space, Key::F,
                                              Key::Escape, Key::Q, Key::F3, Key::F12, Key::F11};
  Key key(Action a) const { return keys[size_t(a)]; }
};

struct SettingInfo {
  std::string name;   // in the file; the option is "--" + name with '_' as '-'
  std::string value;  // default, as written in the file
  std::string meaning;
};
const std::vector<SettingInfo>& settingTable();
std::string_view actionName(Action a);  // "forward", "jump", ... (file: key_forward = W)

// Applies one "name = value"; returns an error text, empty when it took.
std::string applySetting(WindowSettings& s, std::string_view name, std::string_view value);

// Where the file lives: $XDG_CONFIG_HOME/varnok, else $HOME/.config/varnok.
std::filesystem::path settingsPath();

// Reads the file (a missing one is written as a template when `writeTemplate`); problems are
// appended to `warnings`, one line each.
WindowSettings loadSettings(const std::filesystem::path& file, std::vector<std::string>& warnings,
                            bool writeTemplate = true);
std::string settingsTemplate();

// Takes the window's options out of `args`: --fullscreen, --windowed, --size WxH, --fov N,
// --mouse-sensitivity X, --invert-y, --frame-cap N, --vsync on|off, --pause-on-focus-loss on|off,
// --bind ACTION=KEY, --config FILE (read before the others). What is left stays in `args`
// for the caller. Returns an error text for a bad value, empty when all is well.
std::string applyOptions(WindowSettings& s, std::vector<std::string>& args, std::vector<std::string>& warnings);

// One warning for each pair of actions bound to the same key (applyOptions adds them).
std::vector<std::string> keyClashes(const WindowSettings& s);

// Shrinks a window size that does not fit the display's usable area; returns the warning to
// show, or empty when it fits (or the display's size is unknown: 0).
std::string fitToDisplay(int& width, int& height, int displayWidth, int displayHeight);

}  // namespace vk
