// The window session's state, shared by the three files that make it up:
//
//   window_session.cpp   the session's life: opening the window, the interactive loop, drawing
//                        each frame, statistics, screenshots, playInWindow
//   session_input.cpp    the player's input: keys, pointers on buttons, the touch pads (fed to
//                        the kit and drawn), the game's own keys (pause, slow motion)
//   session_commands.cpp the driver commands that need the window: screenshot, pixel
//                        expectations, key presses and clicks
//
// Internal to the window room; the rest of the program sees window_session.h only.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/game_names.h"
#include "host/window/audio.h"
#include "host/window/input.h"
#include "host/window/renderer.h"
#include "host/window/scene_view.h"
#include "host/window/settings.h"
#include "host/window/sound_watch.h"
#include "host/window/window.h"
#include "host/window/window_overlays.h"
#include "platform/engine/engine_core.h"

namespace vk {

class TouchControls;

struct WindowSession {
  WindowSettings settings;
  GameNames names;  // the game's, handed over with the driver options
  std::unique_ptr<Window> window;
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<Audio> audio;
  InputState input;
  bool scripted = false;
  bool scriptKeys = false;  // a script has held keys: the keyboard's events count from then on
  bool drawThisFrame = true;
  bool debugDraw = false;
  bool lookMode = false;
  SceneView view;
  AdOverlay ads;
  SoundWatch sounds;
  std::map<int, ComponentId> pointerButtons;  // which button each pointer went down on
  std::map<int, int> pointerPads;             // pointer -> 1 move pad, 2 look pad
  std::vector<ComponentId> clicks;            // pressed at the next hand-off
  std::string screenshotRequest;              // from the screenshot key
  Engine* engine = nullptr;
  bool stats = false;               // --stats: figures on standard error at exit
  std::vector<double> drawSeconds;  // wall time of each drawn frame
  long drawCallsTotal = 0;

  // window_session.cpp
  void attach(Engine& e);
  bool inLookMode(Engine& e) const;
  ComponentId heldButton() const;
  void draw();
  void printStats() const;
  bool saveScreenshot(const std::string& path, std::string& error);

  // session_input.cpp
  void handOff();  // start of each engine frame: what the player did since the last
  void feedTouchPads();
  bool fireButtonHeld() const;
  int touchPadAt(float x, float y);       // 1 move pad, 2 look pad, 0 none
  void handleKeys(const InputState& in);  // the window's own keys and the game keys
  void handleInput();                     // window events between frames
  void drawTouchPads(Renderer& r, GameObject& canvas);
};

extern WindowSession* gSession;  // the one window session of this process, while it runs

// The screen rectangles of the touch controls' two pads in a window of that size: [0] the move
// pad, [1] the look pad; none for a pad that is missing, inactive or has no UiRect.
std::array<std::optional<Rect>, 2> touchPadRects(const TouchControls& tc, int width, int height);

}  // namespace vk
