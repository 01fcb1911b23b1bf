/*
 * Keeps the newest screen of each rank in one slot; a slot that is unfilled or whose screen is
 * gone yields null and is skipped, so both calls may find nobody.
 */
#include "ads/RewardScreen.h"

#include <array>

namespace {

constexpr size_t kRanks = 2;
std::array<vk::Ref<RewardScreen>, kRanks> screens;  // by rank

}  // namespace

void RewardScreen::enlist(Rank rank, RewardScreen* screen) { screens.at(size_t(rank)) = screen; }

void RewardScreen::payFirstLive() {
  for (const vk::Ref<RewardScreen>& slot : screens) {
    if (RewardScreen* screen = slot.get()) {
      screen->payFirstReward();
      return;
    }
  }
}

void RewardScreen::clearAllLive() {
  for (const vk::Ref<RewardScreen>& slot : screens)
    if (RewardScreen* screen = slot.get()) screen->clearRewardFlags();
}
