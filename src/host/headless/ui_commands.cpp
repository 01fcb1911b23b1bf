// Driver commands of the user interface, as a finger on a phone works it:
//
//   touch X Y        a tap: down and up at one point
//   touch-down X Y   a finger goes down; the topmost element there takes it
//   touch-move X Y   the finger slides
//   touch-up         the finger lifts; a button is pressed when the finger lifts over the same
//                    button it went down on
//   show rect PATH   the UI element's rectangle on the screen: X Y W H
//
// X and Y are pixels of the screen (VirtualScreen: --size headless, the window's own in a window
// run), or fractions of its width and height when they hold a '.'. The element a finger reaches
// is the UI's own hit-test (uiHitTest), the one the window's pointers use: only the topmost
// element under the finger gets it, so a panel's backdrop keeps the buttons behind it from being
// pressed. A touch that reaches no button changes nothing and is no error.
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "host/headless/command_lists.h"
#include "platform/ui/ui.h"

namespace vk {
namespace {

using Words = std::vector<Word>;

VirtualScreen& screenOf(DriverContext& ctx) {
  VirtualScreen* s = ctx.engine.service<VirtualScreen>();
  if (!s) s = &ctx.engine.installService(std::make_shared<VirtualScreen>());
  return *s;
}

TouchFinger& fingerOf(DriverContext& ctx) {
  TouchFinger* f = ctx.engine.service<TouchFinger>();
  if (!f) f = &ctx.engine.installService(std::make_shared<TouchFinger>());
  return *f;
}

std::string sizeText(const VirtualScreen& s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

// A coordinate word: pixels, or a fraction of `size` when it holds a '.'.
float coordinate(const Word& w, int size, const char* axis, const VirtualScreen& screen) {
  char* end = nullptr;
  double v = std::strtod(w.text.c_str(), &end);
  if (w.text.empty() || *end || !std::isfinite(v))
    throw ScriptError(std::string("expected pixels or a fraction for ") + axis + ", got \"" + w.text + "\"");
  double px = w.text.find('.') != std::string::npos ? v * size : v;
  if (px < 0 || px >= size)
    throw ScriptError(std::string(axis) + " " + w.text + " is outside the " + sizeText(screen) + " screen");
  return float(px);
}

// What a finger at screen pixel (x, y) reaches.
UiHit hitAt(DriverContext& ctx, float x, float y) {
  const VirtualScreen& s = screenOf(ctx);
  return uiHitTest(x, y, s.width, s.height);
}

void fingerDown(DriverContext& ctx, const Words& w) {
  TouchFinger& f = fingerOf(ctx);
  if (f.down) throw ScriptError(w[0].text + ": a finger is already down (touch-up lifts it)");
  const VirtualScreen& s = screenOf(ctx);
  float x = coordinate(w[1], s.width, "X", s), y = coordinate(w[2], s.height, "Y", s);
  UiHit hit = hitAt(ctx, x, y);
  f = TouchFinger{true, x, y, hit.element ? hit.element->id() : ObjectId{},
                  hit.button ? hit.button->id() : ComponentId{}};
}

void fingerMove(DriverContext& ctx, const Words& w) {
  TouchFinger& f = fingerOf(ctx);
  if (!f.down) throw ScriptError("touch-move: no finger is down (touch-down first)");
  const VirtualScreen& s = screenOf(ctx);
  f.x = coordinate(w[1], s.width, "X", s);
  f.y = coordinate(w[2], s.height, "Y", s);
}

void fingerUp(DriverContext& ctx, const char* command) {
  TouchFinger& f = fingerOf(ctx);
  if (!f.down) throw ScriptError(std::string(command) + ": no finger is down (touch-down first)");
  ComponentId wentDownOn = f.button;
  UiHit hit = hitAt(ctx, f.x, f.y);
  f = TouchFinger{};
  // As on a phone: lifting over the button the finger went down on presses it; sliding off
  // first cancels the press.
  if (hit.button && hit.button->id() == wentDownOn) hit.button->press();
}

void touch(DriverContext& ctx, const Words& w) {
  fingerDown(ctx, w);
  fingerUp(ctx, "touch");
}

void showRect(DriverContext& ctx, const Words& w) {
  GameObject& o = ctx.objectAt(w[2].text);
  UiRect* r = o.findComponent<UiRect>();
  if (!r) throw ScriptError("\"" + w[2].text + "\" has no UiRect");
  const VirtualScreen& s = screenOf(ctx);
  UiBox b = layoutRect(*r, s.width, s.height);  // anchored rects keep to their corner
  std::cout << formatFloat(b.x) << " " << formatFloat(b.y) << " " << formatFloat(b.width) << " "
            << formatFloat(b.height) << "\n";
  std::cout.flush();
}

}  // namespace

std::vector<DriverCommandSpec> uiCommands() {
  return {
      {"touch", "touch X Y", "a finger taps the screen there; the topmost element there gets it", 2, 2, touch},
      {"touch-down", "touch-down X Y", "a finger goes down there; the topmost element there takes it", 2, 2,
       fingerDown},
      {"touch-move", "touch-move X Y", "the finger that is down slides there", 2, 2, fingerMove},
      {"touch-up", "touch-up", "the finger lifts; it presses the button it went down on if it is still over it", 0, 0,
       [](DriverContext& ctx, const Words&) { fingerUp(ctx, "touch-up"); }},
      {"show rect", "show rect PATH", "print the UI element's screen rectangle: X Y W H in screen pixels", 1, 1,
       showRect},
  };
}

}  // namespace vk
