/*
 * Turns text from the settings file and the command line into a WindowSettings. applyOptions
 * drives the work: it picks the file, has loadSettings read it, lays the options on top and then
 * looks for shared keys. Named values from both sources go through applySetting, so a range
 * changed there holds for both. The parsers return an error text, empty on success, and write
 * their output only on success, so a refused value leaves the setting as it was. A bad line in the
 * file becomes a warning and reading goes on, while a bad option ends applyOptions with its error.
 */
#include "host/window/settings.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vk {
namespace {

// Indexed by Action, so the order must match the enum and the default keys in WindowSettings. The
// names also form the key_ settings and the --bind actions: renaming one makes existing files
// report an unknown setting.
constexpr std::string_view kActionNames[] = {"forward", "back",        "left",       "right",      "jump",      "fire",
                                             "pause",   "slow_motion", "debug_draw", "screenshot", "fullscreen"};
// Catches a missing or extra name, but not two names in the wrong order.
static_assert(std::size(kActionNames) == size_t(Action::Count));

// The result is a view into the caller's text, which must outlive it. Stripping '\r' lets files
// with CRLF line ends parse.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string parseBool(std::string_view v, bool& out) {
  if (v == "on" || v == "true" || v == "yes" || v == "1")
    out = true;
  else if (v == "off" || v == "false" || v == "no" || v == "0")
    out = false;
  else
    return "expected on or off, got \"" + std::string(v) + "\"";
  return {};
}

// strtod stops at the first character it can't use, so "1.5x" leaves *end at 'x' and is refused.
// The range test is written as a negation so that "nan", which fails both comparisons, is refused
// too.
std::string parseFloat(std::string_view v, float lo, float hi, float& out) {
  std::string s(v);
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  if (s.empty() || *end || !(d >= lo && d <= hi))
    return "expected a number from " + std::to_string(int(lo)) + " to " + std::to_string(int(hi)) + ", got \"" + s +
           "\"";
  out = float(d);
  return {};
}

// The range is checked on the long, before narrowing to int. A number too big for long comes back
// from strtol as its largest value and so fails the same test.
std::string parseInt(std::string_view v, int lo, int hi, int& out) {
  std::string s(v);
  char* end = nullptr;
  long n = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end || n < lo || n > hi)
    return "expected a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", got \"" + s + "\"";
  out = int(n);
  return {};
}

// "1600x900" splits at index 4 into 1600 and 900. With "1280x" the second part is empty, and with
// "1280x720x2" it is "720x2"; parseInt refuses both. The locals a and b keep a good width from
// being stored beside a bad height.
std::string parseSize(std::string_view v, int& w, int& h) {
  auto x = v.find('x');
  int a = 0, b = 0;
  if (x == std::string_view::npos || !parseInt(v.substr(0, x), 320, 16384, a).empty() ||
      !parseInt(v.substr(x + 1), 200, 16384, b).empty())
    return "expected WIDTHxHEIGHT (at least 320x200), got \"" + std::string(v) + "\"";
  w = a;
  h = b;
  return {};
}

}  // namespace

std::string_view actionName(Action a) { return size_t(a) < size_t(Action::Count) ? kActionNames[size_t(a)] : "?"; }

// Built on the first call and shared after that. The table feeds the template text only; a new
// setting also needs its branch in applySetting.
const std::vector<SettingInfo>& settingTable() {
  static const std::vector<SettingInfo> table = [] {
    // Supplies the default keys, so those rows follow the struct. The other defaults are typed as
    // text below and must be kept equal to WindowSettings by hand.
    WindowSettings d;
    std::vector<SettingInfo> t = {
        {"fullscreen", "off", "full screen (on) or a window (off)"},
        {"size", "1280x720", "window size in pixels, WIDTHxHEIGHT"},
        {"mouse_sensitivity", "1", "mouse look speed, 0.05 to 20"},
        {"invert_y", "off", "moving the mouse up looks down"},
        {"fov", "0", "field of view in degrees, 30 to 120; 0 keeps the game's"},
        {"frame_cap", "60",
         "most frames drawn a second without vsync (never more than the game's 60 steps), 0 for no cap"},
        {"vsync", "on", "wait for the screen's refresh"},
        {"pause_on_focus_loss", "on", "pause the game when the window loses focus"},
    };
    for (size_t i = 0; i < size_t(Action::Count); ++i)
      t.push_back({"key_" + std::string(kActionNames[i]), std::string(keyName(d.keys[i])),
                   "key for " + std::string(kActionNames[i])});
    return t;
  }();
  return table;
}

// Expects the name already trimmed and spelled with underscores; the value is trimmed here.
std::string applySetting(WindowSettings& s, std::string_view name, std::string_view value) {
  value = trim(value);
  if (name == "fullscreen") return parseBool(value, s.fullscreen);
  if (name == "size") return parseSize(value, s.width, s.height);
  if (name == "mouse_sensitivity") return parseFloat(value, 0.05f, 20, s.mouseSensitivity);
  if (name == "invert_y") return parseBool(value, s.invertY);
  if (name == "fov") {
    // Parsed into a local because the allowed values have a gap: 15 passes the 0 to 120 check but
    // must be refused before it reaches the settings, while 0 is let through.
    float f = 0;
    std::string e = parseFloat(value, 0, 120, f);
    if (e.empty() && f != 0 && f < 30) e = "expected 0 or a number from 30 to 120, got \"" + std::string(value) + "\"";
    if (e.empty()) s.fieldOfView = f;
    return e;
  }
  if (name == "frame_cap") return parseInt(value, 0, 1000, s.frameCap);
  if (name == "vsync") return parseBool(value, s.vsync);
  if (name == "pause_on_focus_loss") return parseBool(value, s.pauseOnFocusLoss);
  // For "key_jump" the part after the first four characters is matched against the action names.
  // An unknown action falls out of the loop to the "unknown setting" error.
  if (name.rfind("key_", 0) == 0) {
    for (size_t i = 0; i < size_t(Action::Count); ++i)
      if (name.substr(4) == kActionNames[i]) {
        auto k = keyFromName(value);
        if (!k) return "no key is called \"" + std::string(value) + "\"";
        s.keys[i] = *k;
        return {};
      }
  }
  return "unknown setting \"" + std::string(name) + "\"";
}

std::filesystem::path settingsPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is passed over, as an empty one is, and HOME is used instead.
  if (xdg && *xdg == '/') return std::filesystem::path(xdg) / "varnok" / "settings.ini";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".config" / "varnok" / "settings.ini";
}

std::string settingsTemplate() {
  std::string out =
      "# Varnok window settings. Lines are \"name = value\"; '#' starts a comment.\n"
      "# Command-line options (--fullscreen, --size 1600x900, ...) win over this file.\n\n";
  // Each setting is written commented out, so a fresh template changes nothing and the built-in
  // defaults stay in force until a line is uncommented.
  for (const SettingInfo& i : settingTable()) out += "# " + i.meaning + "\n# " + i.name + " = " + i.value + "\n";
  return out;
}

WindowSettings loadSettings(const std::filesystem::path& file, std::vector<std::string>& warnings, bool writeTemplate) {
  WindowSettings s;
  std::ifstream in(file);
  if (!in) {
    std::error_code ec;
    // Opening can also fail on a file that is there but can't be read; the exists check keeps the
    // template from overwriting it.
    if (writeTemplate && !std::filesystem::exists(file, ec)) {
      std::filesystem::create_directories(file.parent_path(), ec);
      std::ofstream(file) << settingsTemplate();  // best effort: a read-only home just has no file
    }
    return s;
  }
  std::string line;
  // Counting in the loop header keeps the number right across skipped blank and comment lines.
  for (int n = 1; std::getline(in, line); ++n) {
    // Editors on some systems start a UTF-8 file with a byte-order mark; it is not part of a name.
    if (n == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    std::string_view l = trim(line);
    if (l.empty() || l[0] == '#') continue;
    // Splits at the first '=', so a later one stays part of the value.
    auto eq = l.find('=');
    std::string err = eq == std::string_view::npos ? "expected \"name = value\""
                                                   : applySetting(s, trim(l.substr(0, eq)), trim(l.substr(eq + 1)));
    if (!err.empty()) warnings.push_back(file.string() + ":" + std::to_string(n) + ": " + err + " (default kept)");
  }
  return s;
}

std::string applyOptions(WindowSettings& s, std::vector<std::string>& args, std::vector<std::string>& warnings) {
  // The config file first, so the other options override what it says.
  std::filesystem::path file = settingsPath();
  // A separate pass, because the file must be loaded before other options apply, wherever --config
  // stands. The option and its FILE are both removed, so the second pass doesn't see them.
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i] == "--config") {
      if (i + 1 >= args.size()) return "--config needs a FILE";
      file = args[i + 1];
      args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
      break;
    }
  // Replaces whatever the caller had in s. A template is written if the file is missing, and that
  // includes one named by --config.
  s = loadSettings(file, warnings);
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Advances i past the value, so the main loop doesn't take it for an option. The reference a
    // still names the option, as args isn't changed during the loop.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v, err;
    if (a == "--fullscreen")
      s.fullscreen = true;
    else if (a == "--windowed")
      s.fullscreen = false;
    else if (a == "--invert-y")
      s.invertY = true;
    else if (a == "--size" || a == "--fov" || a == "--mouse-sensitivity" || a == "--frame-cap" || a == "--vsync" ||
             a == "--pause-on-focus-loss") {
      if (!value(v)) return a + " needs a value";
      // Maps an option to its setting: "--frame-cap" loses its dashes in front and becomes
      // "frame_cap".
      std::string name = a.substr(2);
      for (char& c : name)
        if (c == '-') c = '_';
      err = applySetting(s, name, v);
    } else if (a == "--bind") {
      if (!value(v)) return "--bind needs ACTION=KEY";
      auto eq = v.find('=');
      err =
          eq == std::string::npos ? "expected ACTION=KEY" : applySetting(s, "key_" + v.substr(0, eq), v.substr(eq + 1));
    } else {
      rest.push_back(a);
    }
    if (!err.empty()) return a + ": " + err;
  }
  // Reached when every option was accepted; after an error the caller's args still hold the
  // options.
  args = rest;
  // Checked once, after file and options are merged, so a clash in the file that a --bind resolves
  // gives no warning.
  for (std::string& w : keyClashes(s)) warnings.push_back(std::move(w));
  return {};
}

// Starting j after i reports each pair once. Three actions on one key give three messages.
std::vector<std::string> keyClashes(const WindowSettings& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < size_t(Action::Count); ++i)
    for (size_t j = i + 1; j < size_t(Action::Count); ++j)
      if (s.keys[i] == s.keys[j])
        out.push_back("key_" + std::string(kActionNames[i]) + " and key_" + std::string(kActionNames[j]) +
                      " are both " + std::string(keyName(s.keys[i])) + "; that key does both");
  return out;
}

// Each side is cut on its own, so the shape may change: 1600x700 on a 1366x768 display becomes
// 1366x700. The asked size is saved as text first, because width and height are overwritten before
// the message is built.
std::string fitToDisplay(int& width, int& height, int displayWidth, int displayHeight) {
  if (displayWidth <= 0 || displayHeight <= 0 || (width <= displayWidth && height <= displayHeight)) return {};
  std::string asked = std::to_string(width) + "x" + std::to_string(height);
  width = std::min(width, displayWidth);
  height = std::min(height, displayHeight);
  return "size " + asked + " is larger than the display (" + std::to_string(displayWidth) + "x" +
         std::to_string(displayHeight) + "); the window opens at " + std::to_string(width) + "x" +
         std::to_string(height);
}

}  // namespace vk
