// Which clip a character's model plays, read from the kits' own state (never written): a soldier
// or an enemy character is found on the model's object or above it.
//
//   dead -> "death"; lost hit points within the last half second -> "hit"; shot within the last
//   0.4 s -> "fire"; its animator's "Cover" set -> "cover"; moving -> "walk"; else "idle".
//
// A soldier that fires from cover stands up for the shot: firing wins over cover.
#pragma once

#include <string>

#include "host/window/model_library.h"
#include "platform/engine/engine_core.h"

namespace vk {

// Empty when the object belongs to no character.
std::string characterClip(GameObject& obj, CharacterMemory& memory, double now);

}  // namespace vk
