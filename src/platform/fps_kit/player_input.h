// The first-person kit's input: what the player asks of the character this frame.
//
// One per engine, with two shares that add up and never overwrite each other:
// - the direct share (`moveX` ... `fire`): the window writes it from the keyboard, gamepad and
//   mouse before each frame's update; the driver's `hold`, the autoplay bot and tests write it
//   headless, where nothing else does;
// - the touch share (`touch*`): the on-screen controls (TouchControls) keep it while a finger
//   holds the move pad, the look area or the fire pad.
// The character reads the sums (walkX/walkZ/turnX/turnY/firing), each axis within -1..1.
// `jumpPressed` is an edge the player consumes; `touchLookDegX/Y` are angles dragged on the look
// area since the last frame, which the player turns by and then clears.
#pragma once

#include <algorithm>

namespace vk {

struct PlayerInput {
  float moveX = 0, moveZ = 0;  // strafe right, walk forward
  float lookX = 0, lookY = 0;  // turn right, look up (degrees per second ÷ the player's lookSpeed)
  bool fire = false;           // trigger held: the current weapon fires at its own rate
  bool jumpPressed = false;    // cleared by the player when it jumps

  float touchMoveX = 0, touchMoveZ = 0;        // the move pad's deflection
  float touchLookX = 0, touchLookY = 0;        // a look rate from the touch screen, like lookX/lookY
  float touchLookDegX = 0, touchLookDegY = 0;  // degrees dragged on the look area, not yet turned
  bool touchFire = false;                      // a finger holds the fire pad

  float walkX() const { return std::clamp(moveX + touchMoveX, -1.0f, 1.0f); }
  float walkZ() const { return std::clamp(moveZ + touchMoveZ, -1.0f, 1.0f); }
  float turnX() const { return std::clamp(lookX + touchLookX, -1.0f, 1.0f); }
  float turnY() const { return std::clamp(lookY + touchLookY, -1.0f, 1.0f); }
  bool firing() const { return fire || touchFire; }
};

// The running engine's input; a throw-away one when no engine runs.
PlayerInput& playerInput();

}  // namespace vk
