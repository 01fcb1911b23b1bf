/*
 * Translates the advert enums to and from the words used for them, and decides which events each
 * advert kind can raise. One table per enum serves both directions where parsing exists, so a
 * printed name parses back to the same value. Sizes have no table and positions are only printed.
 */
#include "platform/ads/ad_types.h"

#include <array>
#include <utility>

namespace vk {
namespace {

// Matches the whole word, case included: "fail-load" gives FailedToLoad, "Fail-Load" gives
// nullopt.
template <class E, std::size_t N>
std::optional<E> parseWord(const std::array<std::pair<E, std::string_view>, N>& table, std::string_view word) {
  for (const auto& [value, name] : table)
    if (name == word) return value;
  return std::nullopt;
}

// The views point at string literals, so callers may keep them. A value with no row gives "?".
template <class E, std::size_t N>
std::string_view nameOf(const std::array<std::pair<E, std::string_view>, N>& table, E value) {
  for (const auto& [v, name] : table)
    if (v == value) return name;
  return "?";
}

// Raise the count together with the rows: a count that is too large leaves a zero-valued row with
// an empty name.
constexpr std::array<std::pair<AdKind, std::string_view>, 5> kKinds{{
    {AdKind::SmallBanner, "small-banner"},
    {AdKind::LargeBanner, "large-banner"},
    {AdKind::Interstitial, "interstitial"},
    {AdKind::Rewarded, "rewarded"},
    {AdKind::RewardedInterstitial, "rewarded-interstitial"},
}};

constexpr std::array<std::pair<AdEvent, std::string_view>, 8> kEvents{{
    {AdEvent::Loaded, "loaded"},
    {AdEvent::FailedToLoad, "fail-load"},
    {AdEvent::Opening, "open"},
    {AdEvent::FailedToShow, "fail-show"},
    {AdEvent::EarnedReward, "earn"},
    {AdEvent::Closed, "close"},
    {AdEvent::LeftApplication, "leave"},
    {AdEvent::Paid, "paid"},
}};

constexpr std::array<std::pair<AdPosition, std::string_view>, 7> kPositions{{
    {AdPosition::Top, "top"},
    {AdPosition::Bottom, "bottom"},
    {AdPosition::TopLeft, "top-left"},
    {AdPosition::TopRight, "top-right"},
    {AdPosition::BottomLeft, "bottom-left"},
    {AdPosition::BottomRight, "bottom-right"},
    {AdPosition::Center, "center"},
}};

constexpr std::array<std::pair<AdMode, std::string_view>, 3> kModes{{
    {AdMode::Auto, "auto"},
    {AdMode::Manual, "manual"},
    {AdMode::None, "none"},
}};

}  // namespace

std::string_view adKindName(AdKind kind) { return nameOf(kKinds, kind); }
std::string_view adEventName(AdEvent event) { return nameOf(kEvents, event); }
std::string_view adPositionName(AdPosition position) { return nameOf(kPositions, position); }
std::string_view adModeName(AdMode mode) { return nameOf(kModes, mode); }
// Any size other than Banner reads as 300x250; there is no "?" here.
std::string_view adSizeName(AdSize size) { return size == AdSize::Banner ? "320x50" : "300x250"; }
std::optional<AdKind> parseAdKind(std::string_view word) { return parseWord(kKinds, word); }
std::optional<AdEvent> parseAdEvent(std::string_view word) { return parseWord(kEvents, word); }
std::optional<AdMode> parseAdMode(std::string_view word) { return parseWord(kModes, word); }

// Banners and interstitials list what they allow, while the rewarded kinds list what they refuse.
// An event added to the enum is therefore refused for the first group and allowed for the second
// until this switch is edited.
bool adEventAllowed(AdKind kind, AdEvent event) {
  switch (kind) {
    case AdKind::SmallBanner:
    case AdKind::LargeBanner:
      return event == AdEvent::Loaded || event == AdEvent::FailedToLoad || event == AdEvent::LeftApplication;
    case AdKind::Interstitial:
      return event == AdEvent::Loaded || event == AdEvent::FailedToLoad || event == AdEvent::Closed ||
             event == AdEvent::LeftApplication;
    case AdKind::Rewarded:
      return event != AdEvent::LeftApplication && event != AdEvent::Paid;
    case AdKind::RewardedInterstitial:
      return event != AdEvent::LeftApplication;
  }
  // Reached only by a kind outside the enumerators.
  return false;
}

}  // namespace vk
