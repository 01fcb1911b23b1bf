// The touch-control kit: a canvas of on-screen controls (a move pad, a look area, a fire pad and
// a jump pad) on the object the level controller knows as `Cf2Canvas`. It writes the touch share
// of PlayerInput, which adds to the keys and the gamepad and never replaces them.
//
// Fingers: a finger that goes down on the move pad steers it until it lifts, wherever it slides
// meanwhile, and a second finger cannot take the pad from it; a finger on the look area turns the
// view by the distance it drags; one on the fire pad holds the trigger until it lifts; one on the
// jump pad jumps. The window feeds its fingers through fingerDown/Move/Up with the screen size
// (the controls keep to the screen's corners, see UiRect::anchor); a tap on the fire or jump
// button (pressFire, pressJump) works in every build. Hiding the canvas lets go of everything.
#pragma once

#include <vector>

#include "platform/engine/engine.h"

namespace vk {

class PlayerWeapons;

class TouchControls : public Component {
 public:
  enum Control { kNone = 0, kMove = 1, kLook = 2, kFire = 3, kJump = 4 };

  ObjRef movePad, lookPad, fireButton, jumpButton;
  Ref<PlayerWeapons> weapons;
  float lookDegreesPerPoint = 0.25f;  // the look area's turn per point dragged

  void pressFire();  // one shot request to the current weapon
  void pressJump();
  void setMove(float x, float z);  // the move pad's deflection, -1..1, kept until changed
  void setLook(float x, float y);  // a look rate, as PlayerInput::lookX/lookY
  void setFire(bool held);

  // A finger at (x, y) pixels of a width × height screen; returns the control that took it.
  Control fingerDown(int finger, float x, float y, int width, int height);
  void fingerMove(int finger, float x, float y, int width, int height);
  void fingerUp(int finger);
  // The control at (x, y), topmost first (fire, jump, move, look), or kNone.
  Control controlAt(float x, float y, int width, int height) const;
  // The finger on the move pad, when one is.
  bool moveFinger(int& finger) const;

  void onDisable();

  static void describe(ClassBuilder<TouchControls>& c);

 private:
  struct Finger {
    int id;
    Control control;
    float x, y;  // where it was last
  };
  std::vector<Finger> fingers_;
  Finger* finger(int id);
  void steer(const Finger& f, int width, int height);
};

}  // namespace vk
