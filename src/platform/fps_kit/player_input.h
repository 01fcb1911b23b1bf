// The first-person kit's input: what the player asks of the character this frame.
//
// One per engine. The window build writes it from the keyboard, mouse and touch controls before
// the update phase; headless runs leave it empty, so the player stands still unless a script or a
// test writes it. Axes run from -1 to 1; `jumpPressed` is an edge the player consumes.
#pragma once

namespace vk {

struct PlayerInput {
  float moveX = 0, moveZ = 0;  // strafe right, walk forward
  float lookX = 0, lookY = 0;  // turn right, look up (degrees per second ÷ the player's lookSpeed)
  bool fire = false;           // trigger held: the current weapon fires at its own rate
  bool jumpPressed = false;    // cleared by the player when it jumps
};

// The running engine's input; a throw-away one when no engine runs.
PlayerInput& playerInput();

}  // namespace vk
