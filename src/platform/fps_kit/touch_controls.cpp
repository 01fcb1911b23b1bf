/*
 * Maps each finger to the control it first touched and turns its movement into the touch fields of
 * PlayerInput. fingerDown picks the control and records the finger, fingerMove steers or adds look
 * degrees, and fingerUp releases what the finger held. Fingers that took no control are not
 * recorded, so their later moves and lifts are ignored. Positions arrive in pixels and are tested
 * against the layout for the screen size passed with them.
 */
#include "platform/fps_kit/touch_controls.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/engine/engine_core.h"
#include "platform/fps_kit/player_input.h"
#include "platform/fps_kit/player_weapons.h"
#include "platform/ui/ui.h"

namespace vk {

namespace {

// The control's rectangle on that screen, when its object is shown and has one.
std::optional<UiBox> boxOf(const ObjRef& o, int width, int height) {
  // A hidden control has no box, so it cannot take a finger.
  GameObject* obj = o.get();
  UiRect* r = obj && obj->activeInHierarchy() ? obj->findComponent<UiRect>() : nullptr;
  if (!r) return std::nullopt;
  return layoutRect(*r, width, height);
}

// Layout points covered by one pixel, on a 1280 by 720 reference: at 1920 by 1080 the scale is
// 1.5, giving about 0.67. An empty screen gives 1 instead of a division by zero.
float pointsPerPixel(int width, int height) {
  float scale = std::min(float(width) / 1280, float(height) / 720);
  return scale > 0 ? 1 / scale : 1;
}

}  // namespace

void TouchControls::pressFire() {
  if (PlayerWeapons* w = weapons.get()) w->fireCurrent();
}

void TouchControls::pressJump() { playerInput().jumpPressed = true; }

void TouchControls::setMove(float x, float z) {
  PlayerInput& in = playerInput();
  in.touchMoveX = std::clamp(x, -1.0f, 1.0f);
  in.touchMoveZ = std::clamp(z, -1.0f, 1.0f);
}

void TouchControls::setLook(float x, float y) {
  PlayerInput& in = playerInput();
  in.touchLookX = std::clamp(x, -1.0f, 1.0f);
  in.touchLookY = std::clamp(y, -1.0f, 1.0f);
}

void TouchControls::setFire(bool held) { playerInput().touchFire = held; }

// The first match wins, so a fire pad lying over the look area takes the finger.
TouchControls::Control TouchControls::controlAt(float x, float y, int width, int height) const {
  const std::pair<const ObjRef*, Control> order[] = {
      {&fireButton, kFire}, {&jumpButton, kJump}, {&movePad, kMove}, {&lookPad, kLook}};
  for (auto [obj, control] : order)
    if (auto b = boxOf(*obj, width, height); b && b->contains(x, y)) return control;
  return kNone;
}

// The pointer goes stale once fingers_ grows or shrinks, so don't keep it across either.
TouchControls::Finger* TouchControls::finger(int id) {
  for (Finger& f : fingers_)
    if (f.id == id) return &f;
  return nullptr;
}

// Writes id only when it returns true.
bool TouchControls::moveFinger(int& id) const {
  for (const Finger& f : fingers_)
    if (f.control == kMove) {
      id = f.id;
      return true;
    }
  return false;
}

TouchControls::Control TouchControls::fingerDown(int id, float x, float y, int width, int height) {
  if (!isActiveAndEnabled() || finger(id)) return kNone;
  Control c = controlAt(x, y, width, height);
  int held = 0;
  if (c == kMove && moveFinger(held)) c = kNone;  // the pad stays with the finger that has it
  if (c == kNone) return kNone;
  fingers_.push_back({id, c, x, y});
  if (c == kFire) setFire(true);
  if (c == kJump) pressJump();
  // Steers at once, so the pad responds before the finger moves.
  if (c == kMove) steer(fingers_.back(), width, height);
  return c;
}

void TouchControls::fingerMove(int id, float x, float y, int width, int height) {
  Finger* f = finger(id);
  if (!f) return;
  if (f->control == kLook) {
    float k = pointsPerPixel(width, height) * lookDegreesPerPoint;
    PlayerInput& in = playerInput();
    // Accumulates until the player turns by it: 30 pixels at 1920 by 1080 with the default 0.25
    // add 5 degrees.
    in.touchLookDegX += (x - f->x) * k;
    in.touchLookDegY -= (y - f->y) * k;  // dragging up looks up
  }
  // Updated after the drag is measured, since the old position is its starting point.
  f->x = x;
  f->y = y;
  if (f->control == kMove) steer(*f, width, height);
}

void TouchControls::fingerUp(int id) {
  Finger* f = finger(id);
  if (!f) return;
  // Copied before the erase, which invalidates f.
  Control c = f->control;
  std::erase_if(fingers_, [id](const Finger& g) { return g.id == id; });
  if (c == kMove) setMove(0, 0);
  // With two fingers on the fire pad, the trigger stays held until the last one lifts.
  if (c == kFire && std::none_of(fingers_.begin(), fingers_.end(), [](const Finger& g) { return g.control == kFire; }))
    setFire(false);
}

// The move pad's deflection: the finger's offset from the pad's centre over its radius, up
// the screen walking forward; a finger beyond the rim pushes fully that way.
void TouchControls::steer(const Finger& f, int width, int height) {
  auto b = boxOf(movePad, width, height);
  if (!b) return setMove(0, 0);
  // On a pad 200 by 200 the radius is 100, so a finger 50 pixels right of centre gives 0.5. The
  // floor of 1 avoids dividing by zero.
  float half = std::max(1.0f, std::min(b->width, b->height) / 2);
  float dx = (f.x - (b->x + b->width / 2)) / half, dz = ((b->y + b->height / 2) - f.y) / half;
  float l = std::sqrt(dx * dx + dz * dz);
  // Scales by length, keeping the direction: (1, 1) becomes about (0.71, 0.71).
  if (l > 1) dx /= l, dz /= l;
  setMove(dx, dz);
}

void TouchControls::onDisable() {
  fingers_.clear();
  // Without an engine there is no shared input to reset.
  if (!Engine::currentOrNull()) return;
  PlayerInput& in = playerInput();
  in.touchMoveX = in.touchMoveZ = in.touchLookX = in.touchLookY = 0;
  in.touchLookDegX = in.touchLookDegY = 0;
  in.touchFire = false;
}

void TouchControls::describe(ClassBuilder<TouchControls>& c) {
  c.field("movePad", &TouchControls::movePad)
      .field("lookPad", &TouchControls::lookPad)
      .field("fireButton", &TouchControls::fireButton)
      .field("jumpButton", &TouchControls::jumpButton)
      .field("weapons", &TouchControls::weapons)
      .field("lookDegreesPerPoint", &TouchControls::lookDegreesPerPoint)
      .method("pressFire", &TouchControls::pressFire)
      .method("pressJump", &TouchControls::pressJump);
}

VK_REGISTER_COMPONENT_AS(TouchControls, "TouchControls")

}  // namespace vk
