#include "host/window/window_session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>

#include "platform/media/sound.h"
#include "platform/ui/ui.h"
#include "host/window/audio.h"
#include "host/window/font.h"
#include "host/window/png.h"
#include "host/window/scene_view.h"
#include "host/window/settings.h"
#include "host/window/sound_watch.h"
#include "host/window/window.h"
#include "host/window/window_overlays.h"

#if __has_include("platform/fps_kit/player_input.h")
#include "platform/fps_kit/player_input.h"
#define VK_HAVE_PLAYER_INPUT 1
#endif
#if __has_include("platform/fps_kit/touch_controls.h")
#include "platform/fps_kit/touch_controls.h"
#define VK_HAVE_TOUCH_CONTROLS 1
#endif

namespace vk {
namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kPlayerObject = "FPS Player";

Sound soundOf(SoundCue c) {
  switch (c) {
    case SoundCue::Shot: return Sound::Shot;
    case SoundCue::Hit: return Sound::Hit;
    case SoundCue::EnemyDeath: return Sound::EnemyDeath;
    case SoundCue::Completion: return Sound::Completion;
  }
  return Sound::Hit;
}

// Calls a no-argument handler on the live component of a class, as a button bound to it would.
bool callHandler(Engine& e, const char* className, const char* method) {
  const ClassInfo* cls = findClass(className);
  if (!cls) return false;
  int m = cls->methodIndex(method);
  Component* c = liveComponentOf(*cls);
  if (m < 0 || !c || cls->methods[size_t(m)].arg != ArgKind::None) return false;
  e.runHandler(className, [&] { cls->methods[size_t(m)].call(c, CallArg{}); });
  return true;
}

// The object a field of the live component of a class refers to (null when none).
GameObject* objectField(Engine& e, const char* className, const char* field) {
  const ClassInfo* cls = findClass(className);
  const FieldInfo* f = cls ? cls->field(field) : nullptr;
  Component* c = cls ? liveComponentOf(*cls) : nullptr;
  if (!f || !c || !f->objectAt) return nullptr;
  return e.object(f->objectAt(c, std::nullopt));
}

[[maybe_unused]] float floatField(const char* className, const char* field, float fallback) {
  const ClassInfo* cls = findClass(className);
  const FieldInfo* f = cls ? cls->field(field) : nullptr;
  Component* c = cls ? liveComponentOf(*cls) : nullptr;
  if (!f || !c) return fallback;
  char* end = nullptr;
  std::string s = f->print(c);
  double v = std::strtod(s.c_str(), &end);
  return (end && !*end && v > 0) ? float(v) : fallback;
}

struct Session {
  WindowSettings settings;
  std::unique_ptr<Window> window;
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<Audio> audio;
  InputState input;
  bool scripted = false;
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
  bool stats = false;                         // --stats: figures on standard error at exit
  std::vector<double> drawSeconds;            // wall time of each drawn frame
  long drawCallsTotal = 0;

  void attach(Engine& e) {
    engine = &e;
    e.addPhaseHook(Phase::HandOff, [this] { handOff(); });
    e.addPhaseHook(Phase::Draw, [this] { draw(); });
  }

  bool inLookMode(Engine& e) const {
    GameObject* cam = e.object(view.cameraObject);
    for (Transform* t = cam ? &cam->transform() : nullptr; t; t = t->parent())
      if (t->gameObject().name == kPlayerObject && t->gameObject().activeInHierarchy()) return true;
    return false;
  }

  // Runs at the start of each engine frame: what the player did since the last one.
  void handOff() {
    Engine& e = *engine;
    for (ComponentId id : clicks)
      if (auto* b = dynamic_cast<Button*>(e.component(id)); b && b->isActiveAndEnabled() && b->interactable)
        e.runHandler("tap", [&] { b->press(); });
    clicks.clear();
    if (scripted) return;
#if VK_HAVE_PLAYER_INPUT
    PlayerInput& p = playerInput();
    // The bound keys, with the arrow keys always working beside them.
    auto held = [&](Action a) {
      Key alt = a == Action::Forward ? Key::Up : a == Action::Back ? Key::Down : a == Action::Left ? Key::Left : Key::Right;
      return input.down(settings.key(a)) || input.down(alt);
    };
    auto axis = [&](Action neg, Action pos) { return float(held(pos)) - float(held(neg)); };
    if (lookMode) {
      p.moveX = std::clamp(axis(Action::Left, Action::Right) + input.axis(PadAxis::LeftX), -1.0f, 1.0f);
      p.moveZ = std::clamp(axis(Action::Back, Action::Forward) - input.axis(PadAxis::LeftY), -1.0f, 1.0f);
      // Mouse travel turns the view by a fixed angle whatever the frame length: the kit turns
      // by look × lookSpeed × dt, so divide those out.
      float lookSpeed = floatField("FpsPlayer", "lookSpeed", 120);
      float dt = std::max(1e-4f, unscaledDeltaTime() > 0 ? unscaledDeltaTime() : float(e.options().dt));
      float perPixel = settings.mouseSensitivity * 0.1f / (lookSpeed * dt);
      float dy = input.mouseDy * (settings.invertY ? -1.0f : 1.0f);
      p.lookX = input.mouseDx * perPixel + input.axis(PadAxis::RightX);
      p.lookY = -dy * perPixel - input.axis(PadAxis::RightY) * (settings.invertY ? -1.0f : 1.0f);
      p.fire = input.down(settings.key(Action::Fire)) || (window->relativeMouse() && input.pointer(0) && input.pointer(0)->down) ||
               input.axis(PadAxis::RightTrigger) > 0.5f;
      if (input.pressed(settings.key(Action::Jump)) || input.padPressed(PadButton::A)) p.jumpPressed = true;
      input.mouseDx = input.mouseDy = 0;  // spent: later steps of the same batch do not turn again
    } else {
      p.moveX = p.moveZ = p.lookX = p.lookY = 0;
      p.fire = false;
    }
    feedTouchPads();
#endif
  }

  void feedTouchPads() {
#if VK_HAVE_TOUCH_CONTROLS
    Engine& e = *engine;
    TouchControls* tc = findFirstComponent<TouchControls>();
    if (!tc || !tc->isActiveAndEnabled()) return;
    for (auto [which, pad] : {std::pair{1, tc->movePad}, std::pair{2, tc->lookPad}}) {
      GameObject* obj = pad.get();
      UiRect* r = obj && obj->activeInHierarchy() ? obj->findComponent<UiRect>() : nullptr;
      float x = 0, y = 0;
      if (r) {
        UiScale ui = UiScale::forWindow(window->width(), window->height());
        Rect box = ui.toScreen(r->x, r->y, r->width, r->height);
        for (auto& [id, padOf] : pointerPads)
          if (padOf == which)
            if (const Pointer* ptr = input.pointer(id); ptr && ptr->down) {
              float half = std::max(1.0f, std::min(box.width, box.height) / 2);
              x = std::clamp((ptr->x - (box.x + box.width / 2)) / half, -1.0f, 1.0f);
              y = std::clamp(((box.y + box.height / 2) - ptr->y) / half, -1.0f, 1.0f);
            }
      }
      const bool movePad = which == 1;  // a plain copy: lambdas may not capture structured bindings
      e.runHandler("touch controls", [&] {
        if (movePad) tc->setMove(x, y);
        else if (x != 0 || y != 0) tc->setLook(x, y);
      });
    }
#endif
  }

  int touchPadAt(float x, float y) {
#if VK_HAVE_TOUCH_CONTROLS
    TouchControls* tc = findFirstComponent<TouchControls>();
    if (!tc || !tc->isActiveAndEnabled()) return 0;
    UiScale ui = UiScale::forWindow(window->width(), window->height());
    int which = 0;
    for (auto [n, pad] : {std::pair{1, tc->movePad}, std::pair{2, tc->lookPad}}) {
      GameObject* obj = pad.get();
      UiRect* r = obj && obj->activeInHierarchy() ? obj->findComponent<UiRect>() : nullptr;
      if (!r) continue;
      Rect b = ui.toScreen(r->x, r->y, r->width, r->height);
      if (x >= b.x && y >= b.y && x < b.x + b.width && y < b.y + b.height) which = n;
    }
    return which;
#else
    (void)x;
    (void)y;
    return 0;
#endif
  }

  // Keys of the window itself and the game keys that call the game's own handlers.
  void handleKeys(const InputState& in) {
    Engine& e = *engine;
    if (in.pressed(settings.key(Action::Fullscreen))) window->setFullscreen(!window->fullscreen());
    if (in.pressed(settings.key(Action::DebugDraw))) debugDraw = !debugDraw;
    if (in.pressed(settings.key(Action::Screenshot))) {
      char name[64];
      std::snprintf(name, sizeof name, "varnok-%llu.png", static_cast<unsigned long long>(e.frameCount()));
      screenshotRequest = name;
    }
    bool pausePanelShown = false;
    if (GameObject* pm = objectField(e, "GameManager", "pauseMenu")) pausePanelShown = pm->activeInHierarchy();
    bool pauseKey = in.pressed(settings.key(Action::Pause)) || in.padPressed(PadButton::Start);
    if (pauseKey && pausePanelShown) callHandler(e, "GameManager", "OnResumeClick");
    else if ((pauseKey || (in.focusLost && settings.pauseOnFocusLoss)) && lookMode)
      callHandler(e, "GameManager", "OnPauseClick");
    if (in.pressed(settings.key(Action::SlowMotion)) && lookMode) callHandler(e, "SlowMotion", "play");
  }

  // Window events between frames: quit, keys, pointers on buttons and pads.
  void handleInput() {
    Engine& e = *engine;
    if (input.quitRequested) e.requestQuit();
    if (scripted) return;  // the script is the only input; window events only keep it alive
    handleKeys(input);
    // In look mode the mouse steers and shoots; fingers still work the on-screen controls.
    for (const Pointer& p : input.pointers) {
      if (p.id == 0 && window->relativeMouse()) continue;
      if (p.pressed) {
        if (ads.handlePointer(e, p.x, p.y)) continue;
        if (ComponentId b = buttonAt(e, view, p.x, p.y); !b.isNull()) pointerButtons[p.id] = b;
        else if (int pad = touchPadAt(p.x, p.y)) pointerPads[p.id] = pad;
      }
      if (p.released) {
        auto it = pointerButtons.find(p.id);
        if (it != pointerButtons.end()) {
          if (buttonAt(e, view, p.x, p.y) == it->second) clicks.push_back(it->second);  // released on the same button
          pointerButtons.erase(it);
        }
        pointerPads.erase(p.id);
      }
    }
    bool wantLook = lookMode && window->focused();
    window->setRelativeMouse(wantLook);
  }

  ComponentId heldButton() const {
    return pointerButtons.empty() ? ComponentId{} : pointerButtons.begin()->second;
  }

  void draw() {
    Engine& e = *engine;
    if (audio) audio->setMasterVolume(e.volume());
    sounds.update(e, [](SoundCue c, float gain) { playSound(c, gain); });
    if (scripted) {
      window->pollEvents(input);  // keep the window alive; the script is the only input
      handleInput();
    }
    ads.update(e);
    if (!drawThisFrame) return;
    SceneViewOptions o;
    o.fieldOfView = settings.fieldOfView;
    o.debugDraw = debugDraw;
    o.heldButton = heldButton();
    o.afterCanvas = [&](Renderer& r, const UiScale&, GameObject& canvas) { touchPads(r, canvas); };
    o.overlay = [&](Renderer& r, const UiScale& ui) { ads.draw(e, r, ui); };
    auto t0 = Clock::now();
    view = drawScene(e, *renderer, window->width(), window->height(), o);
    lookMode = inLookMode(e);
    window->swap();
    if (stats) {
      renderer->finish();
      drawSeconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
      drawCallsTotal += renderer->stats().drawCalls;
    }
    if (!screenshotRequest.empty()) {
      std::string error;
      if (!saveScreenshot(screenshotRequest, error)) std::cerr << "varnok: " << error << "\n";
      screenshotRequest.clear();
    }
  }

  // The on-screen pads, drawn with the canvas they belong to: the move pad as a ring with a
  // knob where the finger (or mouse) holds it, the look pad as a knob under the finger only.
  void touchPads(Renderer& r, GameObject& canvas) {
#if VK_HAVE_TOUCH_CONTROLS
    TouchControls* tc = findFirstComponent<TouchControls>();
    if (!tc || !tc->isActiveAndEnabled()) return;
    bool mine = false;
    for (Transform* t = &tc->transform(); t; t = t->parent()) mine = mine || t->gameObject().id() == canvas.id();
    if (!mine) return;
    UiScale ui = UiScale::forWindow(window->width(), window->height());
    for (auto [which, pad] : {std::pair{1, tc->movePad}, std::pair{2, tc->lookPad}}) {
      GameObject* obj = pad.get();
      UiRect* rect = obj && obj->activeInHierarchy() ? obj->findComponent<UiRect>() : nullptr;
      if (!rect) continue;
      Rect b = ui.toScreen(rect->x, rect->y, rect->width, rect->height);
      float cx = b.x + b.width / 2, cy = b.y + b.height / 2, radius = std::min(b.width, b.height) / 2;
      const Pointer* held = nullptr;
      for (auto& [id, padOf] : pointerPads)
        if (const Pointer* p = input.pointer(id); padOf == which && p && p->down) held = p;
      if (which == 1) {
        float kx = cx, ky = cy;
        if (held) {
          float dx = held->x - cx, dy = held->y - cy, d = std::sqrt(dx * dx + dy * dy);
          float k = d > radius ? radius / d : 1;
          kx = cx + dx * k;
          ky = cy + dy * k;
        }
        r.strokeCircle(cx, cy, radius, {1, 1, 1, 0.5f}, std::max(2.0f, 3 * ui.scale));
        r.fillCircle(kx, ky, radius * 0.4f, {1, 1, 1, 0.45f});
      } else if (held) {
        r.fillCircle(held->x, held->y, 40 * ui.scale, {1, 1, 1, 0.3f});
      }
    }
#else
    (void)r;
    (void)canvas;
#endif
  }

  void printStats() const {
    std::vector<double> t = drawSeconds;
    std::sort(t.begin(), t.end());
    double sum = 0;
    for (double v : t) sum += v;
    long peakKb = 0, anonKb = 0, fileKb = 0;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmHWM:", 0) == 0) peakKb = std::atol(line.c_str() + 6);
      if (line.rfind("RssAnon:", 0) == 0) anonKb = std::atol(line.c_str() + 8);
      if (line.rfind("RssFile:", 0) == 0) fileKb = std::atol(line.c_str() + 8);
    }
    std::fprintf(stderr, "varnok stats: %zu frames drawn at %dx%d on %s (%s); draw %.2f ms mean, %.2f ms 95th; "
                 "%.1f draw calls a frame; peak resident memory %.1f MB (at exit %.1f MB anonymous, %.1f MB mapped files)\n",
                 t.size(), window->width(), window->height(), window->rendererName().c_str(),
                 window->isGles() ? "OpenGL ES 3.0" : "OpenGL 3.3 core",
                 t.empty() ? 0 : 1000 * sum / double(t.size()), t.empty() ? 0 : 1000 * t[t.size() * 95 / 100],
                 t.empty() ? 0 : double(drawCallsTotal) / double(t.size()), double(peakKb) / 1024, double(anonKb) / 1024,
                 double(fileKb) / 1024);
  }

  bool saveScreenshot(const std::string& path, std::string& error) {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    if (!renderer->readPixels(px, w, h)) {
      error = "no frame has been drawn yet";
      return false;
    }
    return writePng(path, w, h, px.data(), error);
  }
};

Session* gSession = nullptr;  // the one window session of this process, while it runs

std::string hexOf(Vec3 c) {
  char buf[16];
  auto b = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  std::snprintf(buf, sizeof buf, "%02x%02x%02x", b(c.x), b(c.y), b(c.z));
  return buf;
}

// The last drawn frame, for the pixel expectations.
struct Frame {
  std::vector<uint8_t> px;
  int width = 0, height = 0;
  int coord(const std::string& s, bool horizontal) const {
    int size = horizontal ? width : height;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (s.empty() || *end) throw ScriptError("bad coordinate " + s);
    int c = s.find('.') != std::string::npos ? int(v * size) : int(v);
    if (c < 0 || c >= size) throw ScriptError(s + " is outside the frame");
    return c;
  }
  const uint8_t* at(int x, int y) const { return &px[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
  bool near(int x, int y, Vec3 c, int tol) const {
    const uint8_t* p = at(x, y);
    auto b = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    return std::abs(p[0] - b(c.x)) <= tol && std::abs(p[1] - b(c.y)) <= tol && std::abs(p[2] - b(c.z)) <= tol;
  }
  std::string hex(int x, int y) const {
    const uint8_t* p = at(x, y);
    return hexOf({p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f});
  }
};

Frame lastFrame(DriverContext& ctx, const char* what) {
  if (!gSession || gSession->engine != &ctx.engine)
    throw ScriptError(std::string(what) + ": this run has no window; run the script with `varnok play --script FILE`");
  Frame f;
  if (!gSession->renderer->readPixels(f.px, f.width, f.height)) throw ScriptError(std::string(what) + ": no frame drawn yet");
  return f;
}

const bool kRegistered = [] {
  windowPlayer() = &playInWindow;
  Engine::addStartupHook([](Engine& e) {
    if (gSession && !e.options().headless) gSession->attach(e);
  });
  registerDriverCommand("screenshot", [](DriverContext& ctx, const std::vector<Word>& w) {
    if (w.size() != 2) throw ScriptError("usage: screenshot FILE");
    if (!gSession || gSession->engine != &ctx.engine)
      throw ScriptError("screenshot: this run has no window; run the script with `varnok play --script FILE`");
    std::string error;
    if (!gSession->saveScreenshot(w[1].text, error)) throw ScriptError("screenshot: " + error);
  });
  // expect-pixel X Y RRGGBB [TOLERANCE]: the last drawn frame has about that colour there
  // (X and Y in window pixels, or as fractions of the size when they hold a '.').
  // expect-pixel X Y RRGGBB [TOLERANCE]: the last drawn frame has about that colour there
  // (X and Y in window pixels, or as fractions of the size when they hold a '.').
  registerDriverCommand("expect-pixel", [](DriverContext& ctx, const std::vector<Word>& w) {
    if (w.size() != 4 && w.size() != 5) throw ScriptError("usage: expect-pixel X Y RRGGBB [TOLERANCE]");
    Frame f = lastFrame(ctx, "expect-pixel");
    int x = f.coord(w[1].text, true), y = f.coord(w[2].text, false);
    char* end = nullptr;
    unsigned rgb = unsigned(std::strtoul(w[3].text.c_str(), &end, 16));
    if (w[3].text.size() != 6 || *end) throw ScriptError("expect-pixel: colour must be RRGGBB");
    int tol = w.size() == 5 ? std::atoi(w[4].text.c_str()) : 12;
    Vec3 want{float(rgb >> 16 & 255) / 255, float(rgb >> 8 & 255) / 255, float(rgb & 255) / 255};
    if (!f.near(x, y, want, tol))
      throw ExpectationFailed("pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + f.hex(x, y) + ", expected " + w[3].text);
  });
  // press KEY: the player presses and releases KEY (a name as in the settings file) before
  // the next frame; the window's keys and the game keys (pause, slow motion...) act on it.
  registerDriverCommand("press", [](DriverContext& ctx, const std::vector<Word>& w) {
    if (w.size() != 2) throw ScriptError("usage: press KEY");
    lastFrame(ctx, "press");
    auto k = keyFromName(w[1].text);
    if (!k) throw ScriptError("press: no key is called \"" + w[1].text + "\"");
    InputState in;
    in.keyEvent(*k, true);
    gSession->handleKeys(in);
  });
  // click X Y: a finger taps the window there (press and release), through the same path as
  // the player's taps: an advert on screen takes it first, else the topmost button under it
  // is pressed at the start of the next frame.
  registerDriverCommand("click", [](DriverContext& ctx, const std::vector<Word>& w) {
    if (w.size() != 3) throw ScriptError("usage: click X Y");
    Frame f = lastFrame(ctx, "click");
    float x = float(f.coord(w[1].text, true)), y = float(f.coord(w[2].text, false));
    Session& s = *gSession;
    if (s.ads.handlePointer(ctx.engine, x, y)) return;
    if (ComponentId b = buttonAt(ctx.engine, s.view, x, y); !b.isNull()) s.clicks.push_back(b);
  });
  // expect-sky X Y: the last frame shows the main camera's background there.
  registerDriverCommand("expect-sky", [](DriverContext& ctx, const std::vector<Word>& w) {
    if (w.size() != 3) throw ScriptError("usage: expect-sky X Y");
    Frame f = lastFrame(ctx, "expect-sky");
    vk::Camera* cam = mainCamera();
    if (!cam) throw ExpectationFailed("there is no main camera");
    int x = f.coord(w[1].text, true), y = f.coord(w[2].text, false);
    Rgba sky = gSession->renderer->skyAt(float(x), float(y));  // the background, paler near the horizon
    if (!f.near(x, y, {sky.r, sky.g, sky.b}, 3))
      throw ExpectationFailed("pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + f.hex(x, y) +
                              ", not the sky " + hexOf({sky.r, sky.g, sky.b}));
  });
  // expect-drawn PATH|REF: the panel's Image colour covers a good part of its rectangle, so
  // the object was drawn and nothing hides it.
  registerDriverCommand("expect-drawn", [](DriverContext& ctx, const std::vector<Word>& w) {
    if (w.size() != 2) throw ScriptError("usage: expect-drawn PATH|REF");
    GameObject* obj = nullptr;
    if (w[1].text.find('/') == std::string::npos && w[1].text.find('.') != std::string::npos) {
      FieldRef r = resolveFieldRef(w[1].text);
      if (!r.field->objectAt) throw ScriptError("field " + r.field->name + " does not refer to a scene object");
      obj = ctx.engine.object(r.field->objectAt(r.component, r.index));
    } else {
      obj = &ctx.objectAt(w[1].text);
    }
    if (!obj) throw ExpectationFailed(w[1].text + " refers to no object");
    auto* rect = obj->findComponent<UiRect>();
    auto* image = obj->findComponent<Image>();
    if (!rect || !image) throw ScriptError(w[1].text + " has no UiRect and Image to look for");
    Frame f = lastFrame(ctx, "expect-drawn");
    UiScale ui = UiScale::forWindow(f.width, f.height);
    Rect box = ui.toScreen(rect->x, rect->y, rect->width, rect->height);
    // A translucent panel shows what is behind it in proportion.
    int tolerance = 6 + int((1 - std::clamp(image->alpha, 0.0f, 1.0f)) * 255);
    int hits = 0, total = 0;
    for (int i = 0; i < 7; ++i)
      for (int j = 0; j < 7; ++j) {
        int x = int(box.x + box.width * (float(i) + 0.5f) / 7), y = int(box.y + box.height * (float(j) + 0.5f) / 7);
        if (x < 0 || y < 0 || x >= f.width || y >= f.height) continue;
        ++total;
        hits += f.near(x, y, image->color, tolerance);
      }
    if (total == 0 || hits * 3 < total)
      throw ExpectationFailed(w[1].text + " is not on screen: " + std::to_string(hits) + " of " + std::to_string(total) +
                              " samples show its colour " + hexOf(image->color));
  });
  return true;
}();

// The headless demo, for a display that is named but cannot be used.
int headlessFallback(DriverOptions& o, const std::string& why) {
  std::cerr << "varnok: " << why << "; playing the headless demo instead\n";
  std::filesystem::path demo;
  for (const auto& dir : o.engine.sceneDirs)
    if (std::filesystem::exists(dir.parent_path() / "scripts" / "demo.vks")) demo = dir.parent_path() / "scripts" / "demo.vks";
  std::ifstream in(demo);
  if (!in) {
    std::cerr << "varnok: no demo script found\n";
    return 2;
  }
  Driver d(o);
  return d.run(in, demo.string());
}

int interactive(Session& s, Driver& driver) {
  Engine& e = driver.engine();
  const double dt = e.options().dt;
  double owed = 0, sinceDraw = 1e9;
  auto last = Clock::now();
  driver.runFrames(0);  // starts the first scene
  while (!e.quitRequested()) {
    s.window->pollEvents(s.input);
    s.handleInput();
    if (e.quitRequested()) break;
    auto now = Clock::now();
    double elapsed = std::chrono::duration<double>(now - last).count();
    last = now;
    owed = std::min(owed + elapsed, dt * 4);  // never more than four steps at once
    sinceDraw += elapsed;
    int steps = int(owed / dt);
    if (steps == 0) {
      std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, dt - owed) * 0.9));
      continue;
    }
    double minGap = s.settings.frameCap > 0 && !s.settings.vsync ? 1.0 / s.settings.frameCap : 0;
    for (int i = 0; i < steps && !e.quitRequested(); ++i) {
      s.drawThisFrame = i == steps - 1 && sinceDraw >= minGap;
      driver.runFrames(1);
      owed -= dt;
    }
    if (s.drawThisFrame) sinceDraw = 0;
  }
  return 0;
}

}  // namespace

int playInWindow(DriverOptions& options, const std::vector<std::string>& argsIn) {
  std::vector<std::string> args = argsIn;
  std::string script;
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i] == "--script") {
      if (i + 1 >= args.size()) {
        std::cerr << "varnok: --script needs a FILE\n";
        return 2;
      }
      script = args[i + 1];
      args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
      break;
    }
  Session s;
  if (auto it = std::find(args.begin(), args.end(), "--stats"); it != args.end()) {
    s.stats = true;
    args.erase(it);
  }
  std::vector<std::string> warnings;
  std::string err = applyOptions(s.settings, args, warnings);
  for (const std::string& w : warnings) std::cerr << "varnok: " << w << "\n";
  if (!err.empty() || !args.empty()) {
    std::cerr << "varnok: " << (err.empty() ? "unknown option " + args[0] : err) << "\n";
    return 2;
  }
  s.scripted = !script.empty();

  WindowConfig cfg;
  cfg.width = s.settings.width;
  cfg.height = s.settings.height;
  cfg.fullscreen = s.settings.fullscreen;
  cfg.vsync = s.settings.vsync && !s.scripted;  // a script runs as fast as it can draw
  s.window = Window::open(cfg, err);
  if (!s.window) return headlessFallback(options, err);
  std::string tried;
  std::unique_ptr<Font> font;
  if (auto path = findFont(tried)) font = Font::load(*path, err);
  if (!font) std::cerr << "varnok: no font (looked at " << tried << "); labels will not show\n";
  s.renderer = Renderer::create(s.window->isGles(), std::move(font), err);
  if (!s.renderer) return headlessFallback(options, "cannot draw: " + err);
  std::string note;
  s.audio = Audio::open(note);
  if (!note.empty()) std::cerr << "varnok: " << note << "\n";
  soundPlayer() = [&s](SoundCue c, float gain) { s.audio->play(soundOf(c), gain); };

  options.engine.headless = false;
  gSession = &s;
  int status = 0;
  try {
    Driver driver(options);
    if (s.scripted) {
      if (script == "-") {
        status = driver.run(std::cin, "<stdin>");
      } else {
        std::ifstream in(script);
        if (!in) {
          std::cerr << "varnok: cannot read the script " << script << "\n";
          status = 2;
        } else {
          status = driver.run(in, script);
        }
      }
    } else {
      status = interactive(s, driver);
    }
  } catch (const std::exception& ex) {
    std::cerr << "varnok: " << ex.what() << "\n";
    status = 2;
  }
  soundPlayer() = nullptr;
  gSession = nullptr;
  if (s.stats) s.printStats();
  return status;
}

}  // namespace vk
