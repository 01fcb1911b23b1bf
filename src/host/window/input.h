// What the player is doing with keyboard, mouse, touch screen and gamepad, gathered each frame.
//
// The window fills an InputState from its events; the game side reads it between frames. Keys
// use our own names (no library codes leak out): "W", "Space", "Escape", "F3", ... so that key
// bindings can be written in a settings file. Edges (pressed/released) and the mouse motion are
// for one frame: beginFrame() clears them before the window delivers the next frame's events,
// while held keys and touching pointers persist. Pointer 0 is the mouse's left button; touches
// get ids from 1 upwards, in window pixels, so buttons treat mouse and fingers alike.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vk {

// The formatter does not settle on one layout for this list, so it is laid out by hand.
// clang-format off
#define VK_KEYS(X) \
  X(A) X(B) X(C) X(D) X(E) X(F) X(G) X(H) X(I) X(J) X(K) X(L) X(M) X(N) X(O) X(P) X(Q) X(R) X(S) \
  X(T) X(U) X(V) X(W) X(X) X(Y) X(Z) X(Num0) X(Num1) X(Num2) X(Num3) X(Num4) X(Num5) X(Num6) \
  X(Num7) X(Num8) X(Num9) X(Space) X(Escape) X(Enter) X(Tab) X(Backspace) X(LeftShift) \
  X(RightShift) X(LeftCtrl) X(RightCtrl) X(LeftAlt) X(RightAlt) X(Up) X(Down) X(Left) X(Right) \
  X(F1) X(F2) X(F3) X(F4) X(F5) X(F6) X(F7) X(F8) X(F9) X(F10) X(F11) X(F12)
// clang-format on

enum class Key : uint8_t {
#define VK_KEY_ENUM(k) k,
  VK_KEYS(VK_KEY_ENUM)
#undef VK_KEY_ENUM
      Count
};

// "A", "Num1" (also "1"), "Space", "LeftShift" (also "Shift"), ... letter case ignored.
std::string_view keyName(Key k);
std::optional<Key> keyFromName(std::string_view name);

enum class PadButton : uint8_t {
  A,
  B,
  X,
  Y,
  Back,
  Start,
  LeftShoulder,
  RightShoulder,
  DpadUp,
  DpadDown,
  DpadLeft,
  DpadRight,
  LeftStick,
  RightStick,
  Count
};
enum class PadAxis : uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger, Count };

struct Pointer {
  int id = 0;             // 0: mouse, 1..: touches
  float x = 0, y = 0;     // window pixels, origin top left
  bool down = false;      // touching / button held
  bool pressed = false;   // went down this frame
  bool released = false;  // went up this frame (the pointer is dropped at the next beginFrame)
};

struct InputState {
  std::array<bool, size_t(Key::Count)> held{};
  std::array<bool, size_t(Key::Count)> pressedNow{};
  std::array<bool, size_t(Key::Count)> releasedNow{};
  float mouseX = 0, mouseY = 0;    // window pixels
  float mouseDx = 0, mouseDy = 0;  // motion this frame (relative mode included)
  float wheel = 0;                 // wheel steps this frame
  bool rightMouse = false;
  std::vector<Pointer> pointers;  // mouse button and fingers, in order of arrival
  bool padConnected = false;
  std::array<bool, size_t(PadButton::Count)> padHeld{};
  std::array<bool, size_t(PadButton::Count)> padPressedNow{};
  std::array<float, size_t(PadAxis::Count)> padAxes{};  // sticks in [-1, 1] past the dead zone, triggers [0, 1]
  bool quitRequested = false;
  bool focusLost = false;    // this frame
  bool focusGained = false;  // this frame
  bool resized = false;      // this frame

  bool down(Key k) const { return held[size_t(k)]; }
  bool pressed(Key k) const { return pressedNow[size_t(k)]; }
  bool released(Key k) const { return releasedNow[size_t(k)]; }
  bool padDown(PadButton b) const { return padHeld[size_t(b)]; }
  bool padPressed(PadButton b) const { return padPressedNow[size_t(b)]; }
  float axis(PadAxis a) const { return padAxes[size_t(a)]; }

  void beginFrame();
  void keyEvent(Key k, bool isDown);
  void pointerDown(int id, float x, float y);
  void pointerMove(int id, float x, float y);
  void pointerUp(int id, float x, float y);
  void padButton(PadButton b, bool isDown);
  void padAxis(PadAxis a, float raw);  // raw in [-1, 1]; applies the dead zone
  const Pointer* pointer(int id) const;
};

// Sticks within this distance of rest read as zero, the rest is rescaled to reach 1 again.
constexpr float kPadDeadZone = 0.18f;

}  // namespace vk
