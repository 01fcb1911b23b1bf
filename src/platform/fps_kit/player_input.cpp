/*
 * Fetches the engine's shared PlayerInput service, installing it at the first request.
 */
#include "platform/fps_kit/player_input.h"

#include <memory>

#include "platform/engine/engine_core.h"

namespace vk {

PlayerInput& playerInput() {
  Engine* e = Engine::currentOrNull();
  if (!e) {
    static PlayerInput none;
    // Cleared on each call, so nothing written without an engine reaches the next caller.
    none = {};
    return none;
  }
  if (PlayerInput* in = e->service<PlayerInput>()) return *in;
  return e->installService(std::make_shared<PlayerInput>());
}

}  // namespace vk
