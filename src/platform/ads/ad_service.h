// The ad network as an engine service: each engine gets one simulated network in the mode of its
// --ads option, pumped at the hand-off step of every frame with the unscaled clock, and the
// driver's `ad KIND EVENT [TEXT]` command reports through it.
//
// Game code sees the network only as the client `adClient()` (ad_client.h); `adNetwork()` is the
// simulation behind it, for the hosts, the tools and the tests. Both throw when no engine runs.
#pragma once

#include "platform/ads/ad_client.h"
#include "platform/ads/ad_network.h"

namespace vk {

AdNetwork& adNetwork();  // the running engine's network; throws std::logic_error when none

class Engine;
void installAdNetwork(Engine& engine);  // called by installServices (platform/services.h)

}  // namespace vk
