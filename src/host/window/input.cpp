/*
 * Folds key, pointer and gamepad events into InputState, and converts between Key values and their
 * names. The key and pad button handlers compare each report with the stored held state, so an
 * edge is raised only when that state really changes. beginFrame() has to run before a frame's
 * events, since it wipes the edges and motion they are about to set.
 */
#include "host/window/input.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace vk {
namespace {

// Expanded from the same VK_KEYS list as the enum, so a name's index equals its Key value and the
// two cannot drift apart.
constexpr std::string_view kKeyNames[] = {
#define VK_KEY_NAME(k) #k,
    VK_KEYS(VK_KEY_NAME)
#undef VK_KEY_NAME
};

bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string_view keyName(Key k) {
  return size_t(k) < size_t(Key::Count) ? kKeyNames[size_t(k)] : std::string_view("?");
}

std::optional<Key> keyFromName(std::string_view name) {
  for (size_t i = 0; i < size_t(Key::Count); ++i)
    if (sameName(name, kKeyNames[i])) return Key(i);
  // Relies on Num0 to Num9 being consecutive in VK_KEYS: "7" gives Num0 + 7, which is Num7.
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return Key(size_t(Key::Num0) + size_t(name[0] - '0'));
  static constexpr std::pair<std::string_view, Key> kAliases[] = {{"Shift", Key::LeftShift},  {"Ctrl", Key::LeftCtrl},
                                                                  {"Control", Key::LeftCtrl}, {"Alt", Key::LeftAlt},
                                                                  {"Esc", Key::Escape},       {"Return", Key::Enter}};
  for (auto& [alias, key] : kAliases)
    if (sameName(name, alias)) return key;
  return std::nullopt;
}

void InputState::beginFrame() {
  pressedNow.fill(false);
  releasedNow.fill(false);
  padPressedNow.fill(false);
  mouseDx = mouseDy = wheel = 0;
  focusLost = focusGained = resized = false;
  std::erase_if(pointers, [](const Pointer& p) { return p.released; });
  for (Pointer& p : pointers) p.pressed = false;
}

void InputState::keyEvent(Key k, bool isDown) {
  size_t i = size_t(k);
  if (i >= held.size()) return;
  if (isDown && !held[i]) pressedNow[i] = true;  // key repeat is not a new press
  if (!isDown && held[i]) releasedNow[i] = true;
  held[i] = isDown;
}

void InputState::pointerDown(int id, float x, float y) {
  for (Pointer& p : pointers)
    if (p.id == id) {  // a press after a release in the same frame: the pointer comes back
      p = Pointer{id, x, y, true, true, false};
      return;
    }
  pointers.push_back(Pointer{id, x, y, true, true, false});
}

void InputState::pointerMove(int id, float x, float y) {
  if (id == 0) {
    mouseX = x;
    mouseY = y;
  }
  for (Pointer& p : pointers)
    if (p.id == id && !p.released) {
      p.x = x;
      p.y = y;
    }
}

// Leaves `pressed` alone, so a tap that starts and ends within one frame shows both edges. An id
// that is not down is ignored.
void InputState::pointerUp(int id, float x, float y) {
  for (Pointer& p : pointers)
    if (p.id == id && p.down) {
      p.x = x;
      p.y = y;
      p.down = false;
      p.released = true;
    }
}

void InputState::padButton(PadButton b, bool isDown) {
  size_t i = size_t(b);
  if (i >= padHeld.size()) return;
  if (isDown && !padHeld[i]) padPressedNow[i] = true;
  padHeld[i] = isDown;
}

void InputState::padAxis(PadAxis a, float raw) {
  size_t i = size_t(a);
  // A NaN or infinite reading is dropped and the axis keeps its last value.
  if (i >= padAxes.size() || !std::isfinite(raw)) return;
  bool trigger = a == PadAxis::LeftTrigger || a == PadAxis::RightTrigger;
  float v = std::clamp(raw, trigger ? 0.0f : -1.0f, 1.0f);
  float mag = std::fabs(v);
  // Rescaling avoids a jump at the edge of the dead zone: 0.59 becomes (0.59 - 0.18) / 0.82 = 0.5,
  // and -0.59 becomes -0.5.
  padAxes[i] = mag <= kPadDeadZone ? 0.0f : std::copysign((mag - kPadDeadZone) / (1 - kPadDeadZone), v);
}

const Pointer* InputState::pointer(int id) const {
  for (const Pointer& p : pointers)
    if (p.id == id) return &p;
  return nullptr;
}

}  // namespace vk
