/*
 * Owns an SDL window with its OpenGL context and translates SDL's events into the game's input
 * state. `open` goes from display check to SDL, window, context and GL functions in that order,
 * since each stage needs the one before; when a later stage fails it releases what the earlier
 * ones made and reports through `error`. After that, `pollEvents` fills an `InputState` and `swap`
 * presents the frame. The drawable size and scale kept in `Impl` are shared by the size getters
 * and by the conversion of pointer positions, so both speak in drawable pixels.
 */
#include "host/window/window.h"

#include <SDL.h>

#include <cstdlib>
#include <optional>
#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#endif

#include "host/window/gl_api.h"
#include "host/window/settings.h"

namespace vk {

// Holds raw handles and has no destructor of its own, so `open` must release them by hand on its
// failing paths; after success `~Window` does it.
struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  SDL_GameController* pad = nullptr;
  bool gles = false;
  // The mode SDL accepted, not merely the one asked for.
  bool relative = false;
  int width = 0, height = 0;     // drawable pixels
  float scaleX = 1, scaleY = 1;  // drawable pixels per window point (HiDPI)

  // Falls back to the window size when SDL reports no drawable size, and to a scale of 1 instead
  // of dividing by zero. A window 1280 points wide with 2560 drawable pixels gets a scale of 2.
  void refreshSize() {
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_GL_GetDrawableSize(window, &pw, &ph);
    width = pw > 0 ? pw : w;
    height = ph > 0 ? ph : h;
    scaleX = w > 0 ? float(width) / float(w) : 1;
    scaleY = h > 0 ? float(height) / float(h) : 1;
  }
};

namespace {

// Scancodes name physical positions, so bindings stay in place on other keyboard layouts. The
// range arithmetic needs the letters, Num1 to Num9 and F1 to F12 to run consecutively in `Key`:
// scancode C becomes `Key::A` + 2. Zero is handled apart because SDL numbers it after 9.
std::optional<Key> keyFromScancode(SDL_Scancode s) {
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return Key(int(Key::A) + (s - SDL_SCANCODE_A));
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return Key(int(Key::Num1) + (s - SDL_SCANCODE_1));
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return Key(int(Key::F1) + (s - SDL_SCANCODE_F1));
  switch (s) {
    case SDL_SCANCODE_0:
      return Key::Num0;
    case SDL_SCANCODE_SPACE:
      return Key::Space;
    case SDL_SCANCODE_ESCAPE:
      return Key::Escape;
    case SDL_SCANCODE_RETURN:
      return Key::Enter;
    case SDL_SCANCODE_KP_ENTER:
      return Key::Enter;
    case SDL_SCANCODE_TAB:
      return Key::Tab;
    case SDL_SCANCODE_BACKSPACE:
      return Key::Backspace;
    case SDL_SCANCODE_LSHIFT:
      return Key::LeftShift;
    case SDL_SCANCODE_RSHIFT:
      return Key::RightShift;
    case SDL_SCANCODE_LCTRL:
      return Key::LeftCtrl;
    case SDL_SCANCODE_RCTRL:
      return Key::RightCtrl;
    case SDL_SCANCODE_LALT:
      return Key::LeftAlt;
    case SDL_SCANCODE_RALT:
      return Key::RightAlt;
    case SDL_SCANCODE_UP:
      return Key::Up;
    case SDL_SCANCODE_DOWN:
      return Key::Down;
    case SDL_SCANCODE_LEFT:
      return Key::Left;
    case SDL_SCANCODE_RIGHT:
      return Key::Right;
    default:
      return std::nullopt;
  }
}

// Buttons outside this table give no value, and `pollEvents` then ignores the event.
std::optional<PadButton> padButtonFrom(Uint8 b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A:
      return PadButton::A;
    case SDL_CONTROLLER_BUTTON_B:
      return PadButton::B;
    case SDL_CONTROLLER_BUTTON_X:
      return PadButton::X;
    case SDL_CONTROLLER_BUTTON_Y:
      return PadButton::Y;
    case SDL_CONTROLLER_BUTTON_BACK:
      return PadButton::Back;
    case SDL_CONTROLLER_BUTTON_START:
      return PadButton::Start;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return PadButton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return PadButton::RightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return PadButton::DpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return PadButton::DpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return PadButton::DpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return PadButton::DpadRight;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return PadButton::LeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return PadButton::RightStick;
    default:
      return std::nullopt;
  }
}

std::optional<PadAxis> padAxisFrom(Uint8 a) {
  switch (a) {
    case SDL_CONTROLLER_AXIS_LEFTX:
      return PadAxis::LeftX;
    case SDL_CONTROLLER_AXIS_LEFTY:
      return PadAxis::LeftY;
    case SDL_CONTROLLER_AXIS_RIGHTX:
      return PadAxis::RightX;
    case SDL_CONTROLLER_AXIS_RIGHTY:
      return PadAxis::RightY;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
      return PadAxis::LeftTrigger;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
      return PadAxis::RightTrigger;
    default:
      return std::nullopt;
  }
}

bool displayNamed() {
#ifdef __EMSCRIPTEN__
  return true;  // the page's canvas
#endif
  // A variable that is set but empty counts as unset.
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wl && *wl);
}

// Under AddressSanitizer's leak check only. The GL stack unloads what it opened (SDL the GL
// library, the dispatch library its vendor library, the vendor Mesa's dri/*.so) when its last
// context goes; once unmapped, a library's globals no longer count as roots and every block they
// held is reported as a leak of ours. Marking every library loaded so far never to be unloaded
// leaves the report to real leaks.
void keepGlDriversMapped() {
#if defined(__SANITIZE_ADDRESS__)
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        // The main program is listed with an empty name and is skipped. RTLD_NOLOAD keeps `dlopen`
        // from loading anything new, so the call only adds the no-delete mark to a library already
        // present.
        if (info->dlpi_name && *info->dlpi_name) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        // Zero tells the iteration to go on; any other value would stop it at this library.
        return 0;
      },
      nullptr);
#endif
}

// SDL reads these attributes when the context is created, so they are set again for each attempt:
// ES 3.0 or core 3.3. Null means the attempt failed, and the caller may try the other kind on the
// same window.
SDL_GLContext makeContext(SDL_Window* w, bool gles) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 3);
  return SDL_GL_CreateContext(w);
}

}  // namespace

// Starts video for real, because a display variable may name a display that cannot be reached. SDL
// counts subsystem starts, so the matching quit leaves video running if a window already uses it.
bool Window::displayAvailable() {
  if (!displayNamed()) return false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

std::unique_ptr<Window> Window::open(const WindowConfig& config, std::string& error, std::string* warning) {
  if (!displayNamed()) {
    error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return nullptr;
  }
  // Touches arrive as finger events; without this SDL would also report them as a mouse.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  // The opposite direction: without it a mouse could also be reported as a finger, giving one
  // click two pointers.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("cannot start video: ") + SDL_GetError();
    return nullptr;
  }
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);  // no gamepad support is not an error
  auto impl = std::make_unique<Impl>();
  // Buffer attributes must be set before the window is created, since SDL uses them to choose its
  // pixel format.
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);  // frames are drawn straight into the window
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (config.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (config.hidden) flags |= SDL_WINDOW_HIDDEN;
  // Each dimension falls back separately, so a width of 0 with a height of 600 gives 1280 by 600.
  int w = config.width > 0 ? config.width : 1280, h = config.height > 0 ? config.height : 720;
#ifdef __EMSCRIPTEN__  // a page's canvas takes the size the page gives it
  (void)warning;
#else
  SDL_Rect usable{};
  // A fullscreen window takes the desktop's size, so there is nothing to fit. If the usable bounds
  // cannot be read, the requested size stands.
  if (!config.fullscreen && SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    std::string note = fitToDisplay(w, h, usable.w, usable.h);
    if (warning && !note.empty()) *warning = note;
  }
#endif
  impl->window = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!impl->window) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    return nullptr;
  }
  // VARNOK_GLES=1 asks for OpenGL ES first: the way to check on a desktop that everything the
  // renderer does also runs where only ES exists.
  const char* wantEs = std::getenv("VARNOK_GLES");
  impl->gles = wantEs && *wantEs == '1';
  impl->context = makeContext(impl->window, impl->gles);
  if (!impl->context) {
    // The flag flips along with the second attempt, so `isGles` reports the kind of context
    // actually obtained.
    impl->gles = !impl->gles;
    impl->context = makeContext(impl->window, impl->gles);
  }
  if (impl->context) keepGlDriversMapped();
  std::string missing;
  // The short circuit keeps the order: `loadGl` runs only once a context exists and is current.
  if (!impl->context || SDL_GL_MakeCurrent(impl->window, impl->context) != 0 || !gl::loadGl(missing)) {
    // An empty `missing` is taken to mean that making the context current failed, so SDL's own
    // error is shown in its place.
    error = impl->context ? "the OpenGL driver lacks " + (missing.empty() ? std::string(SDL_GetError()) : missing)
                          : std::string("no OpenGL 3.3 or OpenGL ES 3.0 context: ") + SDL_GetError();
    if (impl->context) SDL_GL_DeleteContext(impl->context);
    SDL_DestroyWindow(impl->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    return nullptr;
  }
  // The swap interval applies to the current context, so it can only be set after the context has
  // been made current.
  SDL_GL_SetSwapInterval(config.vsync ? 1 : 0);
  impl->refreshSize();
  return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The context goes before the window it was made for, and SDL's subsystems stop only after
// everything created through them is gone.
Window::~Window() {
  if (impl_->pad) SDL_GameControllerClose(impl_->pad);
  SDL_GL_DeleteContext(impl_->context);
  SDL_DestroyWindow(impl_->window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
}

// Searches the scancodes for the first one that maps to the key, so Enter is sent as Return and
// not as the keypad's. The event goes through SDL's queue and reaches the game in a later
// `pollEvents`, on the same path as a real press. A key with no scancode sends nothing.
void Window::pushKey(Key k, bool down) {
  for (int s = 0; s < SDL_NUM_SCANCODES; ++s)
    if (keyFromScancode(SDL_Scancode(s)) == k) {
      SDL_Event e{};
      e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.scancode = SDL_Scancode(s);
      e.key.windowID = SDL_GetWindowID(impl_->window);
      SDL_PushEvent(&e);
      return;
    }
}

void Window::pollEvents(InputState& in) {
  // Comes before the loop because motion and wheel amounts are added up over all events of this
  // poll.
  in.beginFrame();
  Impl& m = *impl_;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        in.quitRequested = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) in.focusLost = true;
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) in.focusGained = true;
        // SDL sends this event for changes made by the program as well as by the user, while its
        // RESIZED event covers only outside changes.
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          m.refreshSize();
          in.resized = true;
        }
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        // Drops the system's auto-repeat, so a held key arrives as a single press.
        if (e.key.repeat) break;
        if (auto k = keyFromScancode(e.key.keysym.scancode)) in.keyEvent(*k, e.type == SDL_KEYDOWN);
        break;
      case SDL_MOUSEMOTION:
        // Mouse events that SDL makes from touches are skipped, because the finger cases already
        // report the same touch.
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        // Motion is scaled from window points to drawable pixels: at a scale of 2, moving 5 points
        // adds 10. Pointer 0 is the mouse.
        in.mouseDx += float(e.motion.xrel) * m.scaleX;
        in.mouseDy += float(e.motion.yrel) * m.scaleY;
        in.pointerMove(0, float(e.motion.x) * m.scaleX, float(e.motion.y) * m.scaleY);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.which == SDL_TOUCH_MOUSEID) break;
        bool isDown = e.type == SDL_MOUSEBUTTONDOWN;
        float x = float(e.button.x) * m.scaleX, y = float(e.button.y) * m.scaleY;
        if (e.button.button == SDL_BUTTON_LEFT) {
          // In relative mode the mouse steers the camera; a click is a shot, not a pointer at
          // a stale position.
          in.mouseX = x;
          in.mouseY = y;
          if (isDown)
            in.pointerDown(0, x, y);
          else
            in.pointerUp(0, x, y);
        }
        if (e.button.button == SDL_BUTTON_RIGHT) in.rightMouse = isDown;
        break;
      }
      case SDL_MOUSEWHEEL:
        in.wheel += float(e.wheel.y);
        break;
      // Fingers get ids from 1 to 1000000, so none collides with the mouse's 0. The unsigned
      // conversion before the remainder keeps a negative SDL id from giving a negative result.
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        // Finger ids are per touch device and can be any number; keep ours small and positive.
        int id = 1 + int(uint64_t(e.tfinger.fingerId) % 1000000u);
        // SDL gives finger positions as fractions of the window, so they are multiplied by the
        // full drawable size instead of the point scale.
        float x = e.tfinger.x * float(m.width), y = e.tfinger.y * float(m.height);
        if (e.type == SDL_FINGERDOWN)
          in.pointerDown(id, x, y);
        else if (e.type == SDL_FINGERUP)
          in.pointerUp(id, x, y);
        else
          in.pointerMove(id, x, y);
        break;
      }
      case SDL_CONTROLLERDEVICEADDED:
        // One pad is used at a time, and others added while it is open are ignored. Here `which`
        // is a device index, as opening requires.
        if (!m.pad) m.pad = SDL_GameControllerOpen(e.cdevice.which);
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        // On removal `which` is an instance id, not an index, so it is compared with the open
        // pad's own id; unplugging another pad changes nothing.
        if (m.pad && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(m.pad)) == e.cdevice.which) {
          SDL_GameControllerClose(m.pad);
          m.pad = nullptr;
          // A pad that is gone sends no releases, so without this a held button or tilted stick
          // would stay active.
          in.padHeld.fill(false);
          in.padAxes.fill(0);
        }
        break;
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP:
        if (auto b = padButtonFrom(e.cbutton.button)) in.padButton(*b, e.type == SDL_CONTROLLERBUTTONDOWN);
        break;
      case SDL_CONTROLLERAXISMOTION:
        // Full deflection, 32767, becomes 1.0; the lowest value, -32768, lands just beyond -1.
        if (auto a = padAxisFrom(e.caxis.axis)) in.padAxis(*a, float(e.caxis.value) / 32767.0f);
        break;
      default:
        break;
    }
  }
  // Set after the loop so it reflects every connection and removal handled in this poll.
  in.padConnected = m.pad != nullptr;
}

void Window::swap() { SDL_GL_SwapWindow(impl_->window); }
int Window::width() const { return impl_->width; }
int Window::height() const { return impl_->height; }
bool Window::isGles() const { return impl_->gles; }
bool Window::focused() const { return (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_INPUT_FOCUS) != 0; }
// The desktop flag includes SDL's plain fullscreen bit, so a nonzero result covers either kind of
// fullscreen.
bool Window::fullscreen() const { return (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }
void Window::setFullscreen(bool on) {
  SDL_SetWindowFullscreen(impl_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  // Reads the size at once, so the getters need not wait for the size event to be polled.
  impl_->refreshSize();
}
void Window::setRelativeMouse(bool on) {
  // Nothing is asked of SDL when the mode already holds. A failed request leaves `relative`
  // unchanged, so the next call tries again.
  if (on == impl_->relative) return;
  // Without a pointer grab (some Xvfb set-ups) relative mode can fail; the game still works,
  // the pointer just stays visible.
  if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0) impl_->relative = on;
}
bool Window::relativeMouse() const { return impl_->relative; }
void Window::setVsync(bool on) { SDL_GL_SetSwapInterval(on ? 1 : 0); }
void Window::setTitle(const std::string& title) { SDL_SetWindowTitle(impl_->window, title.c_str()); }
std::string Window::rendererName() const {
  // Needs the context to be current; a null answer becomes "unknown", since a string cannot be
  // built from a null pointer.
  const GLubyte* s = gl::GetString(GL_RENDERER);
  return s ? reinterpret_cast<const char*>(s) : "unknown";
}

}  // namespace vk
