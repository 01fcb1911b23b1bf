// The driver commands that need the window: a screenshot, pixel expectations on the last drawn
// frame, a key press and a click through the player's own input path. A headless run has them in
// its table too (so `help` lists them) and refuses them with a script error naming the way that
// works: `varnok play --script FILE`.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/headless/driver.h"
#include "host/window/png.h"
#include "host/window/session.h"
#include "host/window/window_session.h"
#include "platform/ui/ui.h"

namespace vk {
namespace {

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
  if (!gSession->renderer->readPixels(f.px, f.width, f.height))
    throw ScriptError(std::string(what) + ": no frame drawn yet");
  return f;
}

void screenshot(DriverContext& ctx, const std::vector<Word>& w) {
  if (!gSession || gSession->engine != &ctx.engine)
    throw ScriptError("screenshot: this run has no window; run the script with `varnok play --script FILE`");
  std::string error;
  if (!gSession->saveScreenshot(w[1].text, error)) throw ScriptError("screenshot: " + error);
}

// expect-pixel X Y RRGGBB [TOLERANCE]: the last drawn frame has about that colour there
// (X and Y in window pixels, or as fractions of the size when they hold a '.').
void expectPixel(DriverContext& ctx, const std::vector<Word>& w) {
  Frame f = lastFrame(ctx, "expect-pixel");
  int x = f.coord(w[1].text, true), y = f.coord(w[2].text, false);
  char* end = nullptr;
  unsigned rgb = unsigned(std::strtoul(w[3].text.c_str(), &end, 16));
  if (w[3].text.size() != 6 || *end) throw ScriptError("expect-pixel: colour must be RRGGBB");
  int tol = w.size() == 5 ? std::atoi(w[4].text.c_str()) : 12;
  Vec3 want{float(rgb >> 16 & 255) / 255, float(rgb >> 8 & 255) / 255, float(rgb & 255) / 255};
  if (!f.near(x, y, want, tol))
    throw ExpectationFailed("pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + f.hex(x, y) +
                            ", expected " + w[3].text);
}

// press KEY: the player presses and releases KEY (a name as in the settings file) before
// the next frame; the window's keys and the game keys (pause, slow motion...) act on it.
void press(DriverContext& ctx, const std::vector<Word>& w) {
  lastFrame(ctx, "press");
  auto k = keyFromName(w[1].text);
  if (!k) throw ScriptError("press: no key is called \"" + w[1].text + "\"");
  InputState in;
  in.keyEvent(*k, true);
  gSession->handleKeys(in);
}

// click X Y: a finger taps the window there (press and release), through the same path as
// the player's taps: an advert on screen takes it first, else the topmost button under it
// is pressed at the start of the next frame.
void click(DriverContext& ctx, const std::vector<Word>& w) {
  Frame f = lastFrame(ctx, "click");
  float x = float(f.coord(w[1].text, true)), y = float(f.coord(w[2].text, false));
  WindowSession& s = *gSession;
  if (s.ads.handlePointer(ctx.engine, x, y)) return;
  if (ComponentId b = buttonAt(ctx.engine, s.view, x, y); !b.isNull()) s.clicks.push_back(b);
}

// hold KEY SECONDS: the keyboard sends KEY down, frames run for SECONDS, then KEY up; an action
// name (forward, jump, pause, slowmo...) means the key bound to it. Real key events: they take the
// window's own path to the kit's input and to the game keys.
DriverCommand headlessHold, headlessShowRect;  // the rows these replace, for runs without a window

bool windowed(DriverContext& ctx) { return gSession && gSession->engine == &ctx.engine; }

void hold(DriverContext& ctx, const std::vector<Word>& w) {
  if (!windowed(ctx) && headlessHold) return headlessHold(ctx, w);
  lastFrame(ctx, "hold");
  WindowSession& s = *gSession;
  std::string name = w[1].text;
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (name == "slowmo") name = "slow_motion";
  std::optional<Key> k;
  for (size_t i = 0; i < size_t(Action::Count); ++i)
    if (actionName(Action(i)) == name) k = s.settings.key(Action(i));
  if (!k) k = keyFromName(w[1].text);
  if (!k) throw ScriptError("hold: no action or key is called \"" + w[1].text + "\"");
  char* end = nullptr;
  double seconds = std::strtod(w[2].text.c_str(), &end);
  if (w[2].text.empty() || *end || !std::isfinite(seconds) || seconds < 0 || seconds > 86400)
    throw ScriptError("hold: SECONDS must be a number from 0 to 86400, got " + w[2].text);
  s.scriptKeys = true;
  s.window->pushKey(*k, true);
  // The window's own keys (pause, slow motion) act on the press, as they do for the player.
  InputState pressed;
  pressed.keyEvent(*k, true);
  s.handleKeys(pressed);
  ctx.runFrames(uint64_t(std::ceil(seconds / ctx.engine.options().dt - 1e-6)));
  s.window->pushKey(*k, false);
}

// show rect PATH: the UI element's rectangle in this window's pixels.
void showRect(DriverContext& ctx, const std::vector<Word>& w) {
  if (!windowed(ctx) && headlessShowRect) return headlessShowRect(ctx, w);
  lastFrame(ctx, "show rect");
  auto* rect = ctx.objectAt(w[2].text).findComponent<UiRect>();
  if (!rect) throw ScriptError(w[2].text + " has no UiRect");
  UiBox b = layoutRect(*rect, gSession->window->width(), gSession->window->height());
  std::printf("%g %g %g %g\n", std::round(b.x), std::round(b.y), std::round(b.width), std::round(b.height));
  std::fflush(stdout);
}

// expect-sky X Y: the last frame shows the main camera's background there.
void expectSky(DriverContext& ctx, const std::vector<Word>& w) {
  Frame f = lastFrame(ctx, "expect-sky");
  vk::Camera* cam = mainCamera();
  if (!cam) throw ExpectationFailed("there is no main camera");
  int x = f.coord(w[1].text, true), y = f.coord(w[2].text, false);
  Rgba sky = gSession->renderer->skyAt(float(x), float(y));  // the background, paler near the horizon
  if (!f.near(x, y, {sky.r, sky.g, sky.b}, 3))
    throw ExpectationFailed("pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + f.hex(x, y) +
                            ", not the sky " + hexOf({sky.r, sky.g, sky.b}));
}

// expect-drawn PATH|REF: the panel's Image colour (or its picture, tinted) covers a good part of
// its rectangle, so the object was drawn and nothing hides it.
void expectDrawn(DriverContext& ctx, const std::vector<Word>& w) {
  Frame f = lastFrame(ctx, "expect-drawn");  // a headless run says so before looking for the object
  GameObject* obj = nullptr;
  if (isFieldRef(w[1].text)) {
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
  UiScale ui = UiScale::forWindow(f.width, f.height);
  Rect box = ui.place(*rect);
  // A translucent panel shows what is behind it in proportion.
  int tolerance = 6 + int((1 - std::clamp(image->alpha, 0.0f, 1.0f)) * 255);
  // A picture: each sample should show its texel under the tint (where the texel is opaque).
  std::vector<uint8_t> pic;
  int pw = 0, ph = 0;
  if (!image->sprite.empty()) {
    std::string error;
    bool read = false;
    const auto& dirs = ctx.engine.options().sceneDirs;
    for (auto it = dirs.rbegin(); it != dirs.rend() && !read; ++it)
      for (const auto& root : {*it, it->parent_path()})
        if (std::error_code ec; std::filesystem::is_regular_file(root / image->sprite, ec)) {
          read = readPicture(root / image->sprite, pic, pw, ph, error);
          break;
        }
    if (!read) throw ScriptError(w[1].text + ": cannot read its picture " + image->sprite);
  }
  int hits = 0, total = 0;
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j) {
      float u = (float(i) + 0.5f) / 7, v = (float(j) + 0.5f) / 7;
      int x = int(box.x + box.width * u), y = int(box.y + box.height * v);
      if (x < 0 || y < 0 || x >= f.width || y >= f.height) continue;
      Vec3 want = image->color;
      if (!pic.empty()) {
        const uint8_t* t = &pic[(size_t(int(v * float(ph))) * size_t(pw) + size_t(int(u * float(pw)))) * 4];
        if (t[3] < 250) continue;  // see-through there: what shows is what lies behind
        want = {want.x * float(t[0]) / 255, want.y * float(t[1]) / 255, want.z * float(t[2]) / 255};
      }
      ++total;
      hits += f.near(x, y, want, tolerance + (pic.empty() ? 0 : 12));  // filtering blurs a picture a little
    }
  if (total == 0 || hits * 3 < total)
    throw ExpectationFailed(w[1].text + " is not on screen: " + std::to_string(hits) + " of " + std::to_string(total) +
                            " samples show its colour " + hexOf(image->color));
}

// The second spelling of a command (`expect pixel` for `expect-pixel`): the same words after
// the name's first one.
DriverCommand spelledApart(DriverCommand run) {
  return [run](DriverContext& ctx, const std::vector<Word>& w) {
    std::vector<Word> rest(w.begin() + 1, w.end());
    run(ctx, rest);
  };
}

}  // namespace

void registerWindowCommands() {
  const DriverCommandSpec commands[] = {
      {"screenshot", "screenshot FILE", "write the last drawn frame as PNG", 1, 1, screenshot},
      {"expect-pixel", "expect-pixel X Y RRGGBB [TOLERANCE]", "the last drawn frame has about that colour there", 3, 4,
       expectPixel},
      {"press", "press KEY", "the player presses and releases KEY before the next frame", 1, 1, press},
      {"click", "click X Y", "a finger taps the window there, as the player's taps do", 2, 2, click},
      {"expect-sky", "expect-sky X Y", "the last drawn frame shows the main camera's background there", 2, 2,
       expectSky},
      {"hold", "hold KEY SECONDS", "the keyboard holds KEY (or the key of an action) for SECONDS, frames running", 2, 2,
       hold},
      {"show rect", "show rect PATH", "print the UI element's screen rectangle X Y W H in window pixels", 1, 1,
       showRect},
      {"expect-drawn", "expect-drawn PATH|REF", "the object's colour covers a good part of its rectangle on screen", 1,
       1, expectDrawn},
      {"expect pixel", "expect pixel X Y RRGGBB [TOL]", "the window's last frame has about that colour there", 3, 4,
       spelledApart(expectPixel)},
      {"expect drawn", "expect drawn REF|PATH", "the object's colour covers a good part of its rectangle on screen", 1,
       1, spelledApart(expectDrawn)},
  };
  for (const DriverCommandSpec& c : driverCommands()) {
    if (c.name == "hold" && !headlessHold) headlessHold = c.run;
    if (c.name == "show rect" && !headlessShowRect) headlessShowRect = c.run;
  }
  for (const DriverCommandSpec& c : commands) registerDriverCommand(c);
}

}  // namespace vk
