// The touch-control kit: a canvas of on-screen controls (a move pad, a look pad, a fire button
// and a jump button) on the object the level controller knows as `Cf2Canvas`. The window build
// draws it and feeds the pads' positions through setMove/setLook; a tap on the fire or jump
// button works in every build. Hiding the canvas lets go of every control.
#pragma once

#include "platform/engine/engine.h"

namespace vk {

class PlayerWeapons;

class TouchControls : public Component {
 public:
  ObjRef movePad, lookPad, fireButton, jumpButton;
  Ref<PlayerWeapons> weapons;

  void pressFire();  // one shot request to the current weapon
  void pressJump();
  void setMove(float x, float z);
  void setLook(float x, float y);
  void onDisable();

  static void describe(ClassBuilder<TouchControls>& c);
};

}  // namespace vk
