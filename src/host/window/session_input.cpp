// The player's input in a window session: keys and the gamepad fed to the kit's player input,
// pointers on buttons and on the touch pads, and the keys that call the game's own handlers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/headless/driver.h"
#include "host/headless/input_record.h"
#include "host/window/session.h"
#include "platform/fps_kit/player_input.h"
#include "platform/fps_kit/touch_controls.h"
#include "platform/media/sound.h"
#include "platform/ui/ui.h"

namespace vk {
namespace {

// Calls a no-argument handler on the live component of a class, as a button bound to it would.
bool callHandler(Engine& e, const std::string& className, const std::string& method) {
  const ClassInfo* cls = findClass(className);
  if (!cls) return false;
  int m = cls->methodIndex(method);
  Component* c = liveComponentOf(*cls);
  if (m < 0 || !c || cls->methods[size_t(m)].arg != ArgKind::None) return false;
  recordHandlerCall(e, className, method);
  e.runHandler(className.c_str(), [&] { cls->methods[size_t(m)].call(c, CallArg{}); });
  return true;
}

// The object a field of the live component of a class refers to (null when none).
GameObject* objectField(Engine& e, const std::string& className, const std::string& field) {
  const ClassInfo* cls = findClass(className);
  const FieldInfo* f = cls ? cls->field(field) : nullptr;
  Component* c = cls ? liveComponentOf(*cls) : nullptr;
  if (!f || !c || !f->objectAt) return nullptr;
  return e.object(f->objectAt(c, std::nullopt));
}

float floatField(const char* className, const char* field, float fallback) {
  const ClassInfo* cls = findClass(className);
  const FieldInfo* f = cls ? cls->field(field) : nullptr;
  Component* c = cls ? liveComponentOf(*cls) : nullptr;
  if (!f || !c) return fallback;
  char* end = nullptr;
  std::string s = f->print(c);
  double v = std::strtod(s.c_str(), &end);
  return (end && !*end && v > 0) ? float(v) : fallback;
}

// The live touch controls, when they are active.
TouchControls* liveTouchControls() {
  TouchControls* tc = findFirstComponent<TouchControls>();
  return tc && tc->isActiveAndEnabled() ? tc : nullptr;
}

// A pad takes a finger only when nothing stacked above the touch controls (a panel's backdrop)
// took it first.
bool reachesTouchControls(GameObject* top) {
  TouchControls* tc = liveTouchControls();
  if (!top || !tc) return true;
  for (Transform* t = &top->transform(); t; t = t->parent())
    if (&t->gameObject() == &tc->gameObject()) return true;
  return false;
}

}  // namespace

std::array<std::optional<Rect>, 2> touchPadRects(const TouchControls& tc, int width, int height) {
  UiScale ui = UiScale::forWindow(width, height);
  std::array<std::optional<Rect>, 2> out;
  ObjRef pads[] = {tc.movePad, tc.lookPad};
  for (size_t i = 0; i < 2; ++i) {
    GameObject* obj = pads[i].get();
    UiRect* r = obj && obj->activeInHierarchy() ? obj->findComponent<UiRect>() : nullptr;
    if (r) out[i] = ui.place(*r);
  }
  return out;
}

// A finger (or the mouse) held on the touch controls' fire button fires at the gun's rate, as
// the fire key does; the tap itself still sends one shot request when it lets go.
bool WindowSession::fireButtonHeld() const {
  Engine& e = *engine;
  TouchControls* tc = liveTouchControls();
  GameObject* fire = tc ? tc->fireButton.get() : nullptr;
  if (!fire || !fire->activeInHierarchy()) return false;
  for (auto& [pointer, button] : pointerButtons)
    if (auto* b = dynamic_cast<Button*>(e.component(button)); b && &b->gameObject() == fire) return true;
  return false;
}

void WindowSession::handOff() {
  Engine& e = *engine;
  for (ComponentId id : clicks)
    if (auto* b = dynamic_cast<Button*>(e.component(id)); b && b->isActiveAndEnabled() && b->interactable)
      e.runHandler("tap", [&] {
        playSound(SoundCue::Click);
        b->press();
      });
  clicks.clear();
  feedTouchPads();
  if (scripted && !scriptKeys) return;
  PlayerInput& p = playerInput();
  // The bound keys, with the arrow keys always working beside them. Keys and the gamepad add up
  // here; the touch controls keep a share of their own that the character adds to this one.
  auto held = [&](Action a) {
    Key alt = a == Action::Forward ? Key::Up
              : a == Action::Back  ? Key::Down
              : a == Action::Left  ? Key::Left
                                   : Key::Right;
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
    p.fire = input.down(settings.key(Action::Fire)) ||
             (window->relativeMouse() && input.pointer(0) && input.pointer(0)->down) ||
             input.axis(PadAxis::RightTrigger) > 0.5f || fireButtonHeld();
    if (input.pressed(settings.key(Action::Jump)) || input.padPressed(PadButton::A)) p.jumpPressed = true;
    input.mouseDx = input.mouseDy = 0;  // spent: later steps of the same batch do not turn again
  } else {
    p.moveX = p.moveZ = p.lookX = p.lookY = 0;
    p.fire = false;
  }
}

// The fingers that the touch controls took follow them wherever they slide; one that lifted (or
// whose pointer is gone) lets go.
void WindowSession::feedTouchPads() {
  TouchControls* tc = liveTouchControls();
  if (!tc) {
    pointerPads.clear();
    return;
  }
  for (auto it = pointerPads.begin(); it != pointerPads.end();) {
    const Pointer* ptr = input.pointer(it->first);
    if (ptr && ptr->down) {
      engine->runHandler("touch controls",
                         [&] { tc->fingerMove(it->first, ptr->x, ptr->y, window->width(), window->height()); });
      ++it;
    } else {
      engine->runHandler("touch controls", [&] { tc->fingerUp(it->first); });
      it = pointerPads.erase(it);
    }
  }
}

int WindowSession::touchPadAt(float x, float y) {
  TouchControls* tc = liveTouchControls();
  return tc ? int(tc->controlAt(x, y, window->width(), window->height())) : 0;
}

void WindowSession::handleKeys(const InputState& in) {
  Engine& e = *engine;
  if (in.pressed(settings.key(Action::Fullscreen))) window->setFullscreen(!window->fullscreen());
  if (in.pressed(settings.key(Action::DebugDraw))) debugDraw = !debugDraw;
  if (in.pressed(settings.key(Action::Screenshot))) {
    char name[64];
    std::snprintf(name, sizeof name, "varnok-%llu.png", static_cast<unsigned long long>(e.frameCount()));
    screenshotRequest = name;
  }
  const GameNames::Level& level = names.level;
  bool pausePanelShown = false;
  if (GameObject* pm = objectField(e, level.controller, level.pausePanel)) pausePanelShown = pm->activeInHierarchy();
  bool pauseKey = in.pressed(settings.key(Action::Pause)) || in.padPressed(PadButton::Start);
  if (pauseKey && pausePanelShown)
    callHandler(e, level.controller, level.resume);
  else if ((pauseKey || (in.focusLost && settings.pauseOnFocusLoss)) && lookMode)
    callHandler(e, level.controller, level.pause);
  if (in.pressed(settings.key(Action::SlowMotion)) && lookMode) callHandler(e, "SlowMotion", "play");
}

void WindowSession::handleInput() {
  Engine& e = *engine;
  if (input.quitRequested) e.requestQuit();
  if (scripted) return;  // the script is the only input; window events only keep it alive
  handleKeys(input);
  // In look mode the mouse steers and shoots; fingers still work the on-screen controls.
  for (const Pointer& p : input.pointers) {
    if (p.id == 0 && window->relativeMouse()) continue;
    if (p.pressed) {
      if (ads.handlePointer(e, p.x, p.y)) continue;
      UiHit hit = uiAt(view, p.x, p.y);  // the topmost element only: a panel covers what lies behind it
      TouchControls* tc = liveTouchControls();
      // The fire and jump pads act while held (the fire pad fires at the gun's rate), not on
      // release as buttons do; any other button above the pads takes the finger first.
      int control = tc && reachesTouchControls(hit.element) ? touchPadAt(p.x, p.y) : 0;
      bool heldPad = control == TouchControls::kFire || control == TouchControls::kJump;
      if (hit.button && !heldPad) {
        pointerButtons[p.id] = hit.button->id();
      } else if (control) {
        int took = 0;
        engine->runHandler("touch controls",
                           [&] { took = int(tc->fingerDown(p.id, p.x, p.y, window->width(), window->height())); });
        if (took) pointerPads[p.id] = took;
      }
    }
    if (p.released) {
      auto it = pointerButtons.find(p.id);
      if (it != pointerButtons.end()) {
        if (buttonAt(e, view, p.x, p.y) == it->second) clicks.push_back(it->second);  // released on the same button
        pointerButtons.erase(it);
      }
      // The touch controls let go at the next hand-off, when the pointer is gone.
    }
  }
  bool wantLook = lookMode && window->focused();
  window->setRelativeMouse(wantLook);
}

// The on-screen pads, drawn with the canvas they belong to: the move pad as a ring with a knob
// where the finger (or mouse) holds it, the look pad as a knob under the finger only.
void WindowSession::drawTouchPads(Renderer& r, GameObject& canvas) {
  TouchControls* tc = liveTouchControls();
  if (!tc) return;
  bool mine = false;
  for (Transform* t = &tc->transform(); t; t = t->parent()) mine = mine || t->gameObject().id() == canvas.id();
  if (!mine) return;
  UiScale ui = UiScale::forWindow(window->width(), window->height());
  auto rects = touchPadRects(*tc, window->width(), window->height());
  for (int which = 1; which <= 2; ++which) {
    const std::optional<Rect>& b = rects[size_t(which - 1)];
    if (!b) continue;
    float cx = b->x + b->width / 2, cy = b->y + b->height / 2, radius = std::min(b->width, b->height) / 2;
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
}

}  // namespace vk
