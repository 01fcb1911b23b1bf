// The window back-end of the one engine: `varnok` / `varnok play` in a window.
//
// The session owns the window, renderer and audio, and attaches itself to the engine of the
// driver it makes (with `headless = false`, once the services are in, so the ad network's
// hand-off runs before the input's): it feeds input at the hand-off phase and draws at the draw
// phase of the same frame loop the headless driver runs, so game logic never forks by mode.
// Engine time stays fixed-step (the driver's dt); the interactive loop runs as many steps as real
// time asks (at most a few at once, so a slow frame does not snowball) and draws the last of them.
// With `--script FILE` the driver runs the script as headless does, but every frame is drawn and
// `screenshot FILE` saves it; that is how CI checks real frames under Xvfb.
//
// Player controls outside the game's own buttons: mouse look (relative mode) while the main
// camera belongs to the game's player object (GameNames::player); movement keys, jump, fire (left button or key),
// the pause key (the gameplay controller's pause, or its resume while the pause panel shows),
// the slow-motion key, the debug-drawing key, a screenshot key and full screen. The parts are
// listed in session.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/headless/driver.h"

namespace vk {

// Plays in a window, or runs `--script FILE` in one; ARGS are the window's own options (the
// driver's are in OPTIONS already). Returns the process exit status.
int playInWindow(DriverOptions& options, const std::vector<std::string>& args);

// Interactive play whose loop belongs to the caller: a browser page calls back once a display
// frame and must not be kept waiting (src/host/web). playInWindow runs the same passes in a loop
// of its own, sleeping between them.
class InteractivePlay {
 public:
  // Opens the window, renderer and audio, makes the driver and starts the first scene. Null when
  // it cannot, with the message on standard error and `status` the exit status.
  static std::unique_ptr<InteractivePlay> open(DriverOptions& options, const std::vector<std::string>& args,
                                               int& status);
  ~InteractivePlay();
  InteractivePlay(const InteractivePlay&) = delete;
  InteractivePlay& operator=(const InteractivePlay&) = delete;

  // One pass: the window's events, then as many engine steps as the real time since the last
  // pass owes (at most four), the last of them drawn. Returns the seconds until a step is owed
  // (0 after a pass that stepped), negative once the game has quit.
  double pass();
  Driver& driver();

 private:
  struct Parts;
  explicit InteractivePlay(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

// Adds the window's driver commands (screenshot, expect-pixel, press, click, expect-sky,
// expect-drawn) to the driver's table. The app calls it once at start, before any session, so
// that headless runs list them too and refuse them by name.
void registerWindowCommands();

// The window's own options, as `varnok play --help` lists them (from the settings table).
std::string windowOptionsHelp();

}  // namespace vk
