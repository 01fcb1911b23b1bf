// The narrow channel through which engine services report effects at the edge of the game.
// A service receives a TraceFn and calls it with "KIND ARGS" (no time stamp); the engine
// stamps the line with its unscaled clock and writes it to the trace.
#pragma once

#include <functional>
#include <string_view>

namespace vk {
using TraceFn = std::function<void(std::string_view line)>;
}
