// The mobile ad-network client as the game sees it: initialise, banner views, interstitials,
// rewarded adverts and rewarded interstitials, each with load, show and event handlers attached by
// token. This is all game code includes of the ad network; what drives the network (modes, the
// clock, scripted events, the visible state) is the simulation in ad_network.h, which only hosts,
// tools and tests include.
//
// Invariants:
// - Every call is made on the main thread, and every handler runs there, in the order the
//   network raised its events.
// - Handles are never reused. A call with a handle the client never gave out, one it has
//   released, or a destroyed banner view changes nothing.
// - Shown or failed-to-show interstitials and rewarded adverts no longer report themselves
//   loaded; a rewarded interstitial can be shown again.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/ads/ad_types.h"
#include "platform/engine/registry.h"

namespace vk {

using AdHandler = std::function<void(const AdEventArgs&)>;
// Completion of a rewarded interstitial load: the advert, or the error text when it failed.
using RewardedInterstitialLoaded = std::function<void(RewardedInterstitial ad, std::optional<std::string> error)>;
using EarnedRewardCall = std::function<void(const AdReward&)>;

class AdClient {
 public:
  virtual ~AdClient() = default;

  virtual void initialize(std::string_view appId) = 0;  // not awaited: there is no completion

  virtual BannerView createBanner(std::string_view unit, AdSize size, AdPosition position) = 0;
  virtual void load(BannerView view, const AdRequest& request) = 0;
  virtual void show(BannerView view) = 0;  // a hide before the load keeps it hidden until this
  virtual void hide(BannerView view) = 0;
  virtual void destroy(BannerView view) = 0;

  virtual Interstitial createInterstitial(std::string_view unit) = 0;
  virtual void load(Interstitial ad, const AdRequest& request) = 0;
  virtual bool isLoaded(Interstitial ad) const = 0;
  virtual void show(Interstitial ad) = 0;  // only a loaded one appears

  virtual RewardedAd createRewarded(std::string_view unit) = 0;
  virtual void load(RewardedAd ad, const AdRequest& request) = 0;
  virtual bool isLoaded(RewardedAd ad) const = 0;
  virtual void show(RewardedAd ad) = 0;

  virtual void loadRewardedInterstitial(std::string_view unit, const AdRequest& request,
                                        RewardedInterstitialLoaded completion) = 0;
  virtual void show(RewardedInterstitial ad, EarnedRewardCall earned) = 0;

  // Handlers of one advert's event run in the order attached. An event the kind does not raise,
  // or an unknown advert, gives token 0 and the handler never runs. A rewarded interstitial's
  // earned reward goes to the call given to its show, not to attached handlers.
  virtual AdHandlerToken attach(BannerView view, AdEvent event, AdHandler handler) = 0;
  virtual AdHandlerToken attach(Interstitial ad, AdEvent event, AdHandler handler) = 0;
  virtual AdHandlerToken attach(RewardedAd ad, AdEvent event, AdHandler handler) = 0;
  virtual AdHandlerToken attach(RewardedInterstitial ad, AdEvent event, AdHandler handler) = 0;
  virtual void detach(AdHandlerToken token) = 0;  // unknown or already detached tokens are ignored

  // The game lets go of a full-screen advert whose handle it has replaced and will never use
  // again, so a session that creates an advert after every close keeps a flat memory. A released
  // handle then acts as an unknown one.
  virtual void release(Interstitial ad) = 0;
  virtual void release(RewardedAd ad) = 0;
  virtual void release(RewardedInterstitial ad) = 0;
};

// The running engine's client; throws std::logic_error when no engine runs, so the ad manager's
// guarded client calls fail cleanly outside an engine.
AdClient& adClient();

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

}  // namespace vk
