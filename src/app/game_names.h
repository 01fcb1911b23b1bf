// The one game this program is: the names that the hosts and tools are handed (see
// host/game_names.h). Everything that names a scene, class, field, handler, stored key or screen
// path of the game on their behalf is filled in game_names.cpp.
#pragma once

#include "host/game_names.h"

namespace vk {

const GameNames& varnokNames();

}  // namespace vk
