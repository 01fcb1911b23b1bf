// The desktop window: an SDL2 window with an OpenGL context, and its events turned into input.
//
// The context is OpenGL 3.3 core, or OpenGL ES 3.0 where that is all there is; isGles() tells
// the renderer which shader header to use. Only one Window exists at a time (SDL's video state is
// process-wide). Sizes are drawable pixels, which is also the unit of every pointer position.
#pragma once

#include <memory>
#include <string>

#include "host/window/input.h"

namespace vk {

struct WindowConfig {
  std::string title = "Varnok";
  int width = 1280, height = 720;  // windowed size; full screen uses the desktop's
  bool fullscreen = false;
  bool vsync = true;
  bool hidden = false;  // for tests that render without showing anything
};

class Window {
 public:
  // True when a display server is reachable (an X or Wayland display is named and SDL's video
  // starts); the game then plays in a window, else it falls back to the headless session.
  static bool displayAvailable();
  // A size larger than the display is shrunk to fit, with *warning saying so.
  static std::unique_ptr<Window> open(const WindowConfig& config, std::string& error, std::string* warning = nullptr);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Starts a new input frame and folds every pending event into `in`.
  void pollEvents(InputState& in);
  // Queues a key event as the keyboard would send it; the next pollEvents delivers it.
  void pushKey(Key k, bool down);
  void swap();

  int width() const;
  int height() const;
  bool isGles() const;
  bool focused() const;
  bool fullscreen() const;
  void setFullscreen(bool on);
  void setRelativeMouse(bool on);  // mouse look: pointer hidden and held, motion still reported
  bool relativeMouse() const;
  void setVsync(bool on);
  void setTitle(const std::string& title);
  std::string rendererName() const;  // the GL renderer string, e.g. for the README's figures

  struct Impl;

 private:
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vk
