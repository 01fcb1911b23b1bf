// The vocabulary of the mobile ad-network client: advert kinds, sizes, positions, events, the
// handles the client gives out and the arguments its events carry.
//
// Invariants: a handle is a plain id that the client never reuses, so a handle to an advert the
// client no longer knows resolves to nothing; id 0 is "no advert". The words that name kinds and
// events (`small-banner`, `fail-load`, ...) are the ones the trace and the driver's `ad` command use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vk {

// What the network serves. A banner view's kind follows from its size.
enum class AdKind : std::uint8_t { SmallBanner, LargeBanner, Interstitial, Rewarded, RewardedInterstitial };

enum class AdSize : std::uint8_t {
  Banner,           // 320 x 50, the standard banner
  MediumRectangle,  // 300 x 250
};

enum class AdPosition : std::uint8_t { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };

// One enum for the events of every kind; each kind raises only some of them (adEventAllowed).
// A rewarded interstitial's "presented", "failed to present" and "dismissed" are Opening,
// FailedToShow and Closed.
enum class AdEvent : std::uint8_t {
  Loaded,
  FailedToLoad,
  Opening,
  FailedToShow,
  EarnedReward,
  Closed,
  LeftApplication,
  Paid
};

struct BannerView {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const BannerView&) const = default;
};
struct Interstitial {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const Interstitial&) const = default;
};
struct RewardedAd {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const RewardedAd&) const = default;
};
struct RewardedInterstitial {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const RewardedInterstitial&) const = default;
};

// An ad request with default settings: no keywords, targeting or extras. Each load takes its own.
struct AdRequest {};

struct AdReward {
  std::string type = "Reward";
  double amount = 1;
};

struct AdValue {
  std::int64_t valueMicros = 0;
  std::string currencyCode = "USD";
};

// What a handler receives: the sender's id and the event's arguments (only the ones that belong to
// the event are filled in).
struct AdEventArgs {
  AdKind kind = AdKind::SmallBanner;
  AdEvent event = AdEvent::Loaded;
  std::uint64_t sender = 0;
  std::string message;  // FailedToLoad, FailedToShow
  AdReward reward;      // EarnedReward
  AdValue value;        // Paid
};

// Identifies one attached handler so that the one attached can be detached again; 0 is none.
using AdHandlerToken = std::uint64_t;

// How the simulated network behaves (the driver's --ads option).
enum class AdMode : std::uint8_t { Auto, Manual, None };

std::string_view adKindName(AdKind kind);  // "small-banner", ..., "rewarded-interstitial"
std::string_view adEventName(
    AdEvent event);  // "loaded", "fail-load", "open", "fail-show", "earn", "close", "leave", "paid"
std::string_view adSizeName(AdSize size);              // "320x50", "300x250"
std::string_view adPositionName(AdPosition position);  // "top", ..., "center"
std::string_view adModeName(AdMode mode);              // "auto", "manual", "none"
std::optional<AdKind> parseAdKind(std::string_view word);
std::optional<AdEvent> parseAdEvent(std::string_view word);
std::optional<AdMode> parseAdMode(std::string_view word);

// Whether adverts of this kind raise this event at all.
bool adEventAllowed(AdKind kind, AdEvent event);

}  // namespace vk
