// The ad network as an engine service: each engine gets one simulated network in the mode of its
// --ads option, pumped at the hand-off step of every frame with the unscaled clock, and the
// driver's `ad KIND EVENT [TEXT]` command reports through it.
//
// Invariant: game code reaches the network only through `adNetwork()`, which throws when no
// engine runs, so the ad manager's guarded client calls fail cleanly outside an engine.
#pragma once

#include <string>

#include "platform/ads/ad_network.h"
#include "platform/engine/registry.h"

namespace vk {

// Banner positions in scene files and `set`: "top", "bottom", ..., "center".
template <>
struct EnumNames<AdPosition> {
  static constexpr std::pair<AdPosition, const char*> names[] = {{AdPosition::Top, "top"},
                                                                 {AdPosition::Bottom, "bottom"},
                                                                 {AdPosition::TopLeft, "top-left"},
                                                                 {AdPosition::TopRight, "top-right"},
                                                                 {AdPosition::BottomLeft, "bottom-left"},
                                                                 {AdPosition::BottomRight, "bottom-right"},
                                                                 {AdPosition::Center, "center"}};
};

// Advert handles as component fields: they print as "none" or "#ID"; a scene can only leave
// them unset, since only the network hands them out.
template <class H>
requires std::is_same_v<H, BannerView> || std::is_same_v<H, Interstitial> || std::is_same_v<H, RewardedAd> ||
    std::is_same_v<H, RewardedInterstitial>
struct FieldCodec<H> {
  static void load(H* f, const Value& v, LoadContext& c) {
    if (v.kind != Value::Kind::Null) return c.error("an advert handle can only be null in a scene");
    if (f) *f = H{};
  }
  static std::string print(const H& f) { return f ? "#" + std::to_string(f.id) : "none"; }
};

AdNetwork& adNetwork();  // the running engine's network; throws std::logic_error when none

class Engine;
void installAdNetwork(Engine& engine);  // called by installServices (platform/services.h)

}  // namespace vk
