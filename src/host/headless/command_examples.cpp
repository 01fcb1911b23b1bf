// One example line for each driver command, for the tester's manual (`varnok --help-commands`
// prints the command table with them). A command missing here shows its usage instead.
#include <map>
#include <string>

#include "host/headless/driver.h"

namespace vk {

// Looks a command up by its full name in the driver's table and returns its example line, or an
// empty string for a name the map does not hold. driverCommandsMarkdown calls it for each table
// row and puts the command's usage in place of an empty result, so a new command needs no entry
// here to appear in the manual.
std::string driverCommandExample(const std::string& name) {
  // Each key has to equal the command's name exactly, with both words for a kind, as in expect
  // pref; expect pixel and expect-pixel are separate keys. The values are whole script lines, so a
  // path with a blank in it stands in quotes, because the driver would split it in two otherwise.
  // The map is static and is built on the first call.
  static const std::map<std::string, std::string> examples = {
      {"help", "help expect"},
      {"echo", "echo ready"},
      {"frames", "frames 30"},
      {"wait", "wait 4"},
      {"call", "call GameManager.OnPauseClick"},
      {"tap", "tap Canvas/MainMenu/MainPanel/Play"},
      {"set", "set GuiManager.freeCashBool true"},
      {"pref", "pref coin_collect 1500"},
      {"network", "network off"},
      {"timescale", "timescale 0.5"},
      {"move", "move \"FPS Player\" 0 1 -4"},
      {"turn", "turn \"FPS Player\" 0 90 0"},
      {"mark", "mark"},
      {"dump", "dump prefs"},
      {"expect pref", "expect pref LevelPlayed absent"},
      {"expect scene", "expect scene MainMenu"},
      {"expect active", "expect active GameManager.pauseMenu true"},
      {"expect field", "expect field GameManager.totalEnemies 4"},
      {"expect text", "expect text GuiManager.coin_collect \"1500\""},
      {"expect trace", "expect trace \"scene.load GamePlay\""},
      {"expect no-trace", "expect no-trace \"ads.interstitial.show\""},
      {"await trace", "await trace \"scene.start MainMenu\" 10"},
      {"touch", "touch 640 360"},
      {"touch-down", "touch-down 0.15 0.75"},
      {"touch-move", "touch-move 0.2 0.7"},
      {"touch-up", "touch-up"},
      {"show rect", "show rect \"Panels/Pause Panel\""},
      {"hold", "hold forward 1.5"},
      {"expect position", "expect position \"FPS Player\" 0 0 -8 0.05"},
      {"expect rotation", "expect rotation \"FPS Player\" 0 90 0"},
      {"show position", "show position \"FPS Player\""},
      {"show rotation", "show rotation \"FPS Player/FPS Camera\""},
      {"show field", "show field GameManager.totalEnemies"},
      {"load", "load GamePlay"},
      {"kill", "kill 0"},
      {"kill-all", "kill-all"},
      {"die", "die"},
      {"aim", "aim 2"},
      {"ray", "ray 0 1 0 0 0 1 50"},
      {"contacts", "contacts on"},
      {"gizmos", "gizmos"},
      {"ad", "ad rewarded earn"},
      {"android", "android off"},
      {"expect enabled", "expect enabled \"Game Manager:GameManager\" true"},
      {"expect count", "expect count Enemies/* 4"},
      {"expect pixel", "expect pixel 640 5 f7f7eb 10"},
      {"expect drawn", "expect drawn Canvas/MainMenu/MainPanel"},
      {"set-active", "set-active Canvas/MainMenu/TrainPanel true"},
      {"destroy", "destroy \"Game Manager\""},
      {"set-layer", "set-layer Crate 8"},
      {"fault store-write", "fault store-write on"},
      {"fault ads", "fault ads rewarded throw"},
      {"record", "record bug.rec"},
      {"replay", "replay bug.rec"},
      {"screenshot", "screenshot menu.png"},
      {"expect-pixel", "expect-pixel 485 5 f7f7eb 10"},
      {"press", "press Escape"},
      {"click", "click 640 265"},
      {"expect-sky", "expect-sky 0.5 0.05"},
      {"expect-drawn", "expect-drawn GameManager.pauseMenu"},
  };
  // The lookup uses find because the map is const, so operator[] would not compile, and because an
  // unknown name is a normal case here.
  auto it = examples.find(name);
  return it == examples.end() ? std::string() : it->second;
}

}  // namespace vk
