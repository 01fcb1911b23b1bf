// Releasing a replaced advert: the game creates a new one after every close, so the network must
// let the old record go, but never while the advert still shows, and never in the middle of
// delivering one of its own events (the close handler is where the game replaces it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ads/ad_network.h"

namespace {

using namespace vk;

struct Net {
  explicit Net(AdMode mode) : net([this](std::string_view l) { lines.emplace_back(l); }, mode) {}
  void frames(int n) {
    for (int i = 0; i < n; ++i) net.pump(now += 1.0 / 60);
  }
  std::vector<std::string> lines;
  double now = 0;
  AdNetwork net;
};

TEST(AdNetworkRelease, AReleasedHandleActsAsAnUnknownOne) {
  Net n(AdMode::Auto);
  Interstitial old = n.net.createInterstitial("u");
  n.net.load(old, {});
  n.frames(70);
  ASSERT_TRUE(n.net.isLoaded(old));
  n.net.release(old);
  EXPECT_FALSE(n.net.isLoaded(old));
  size_t before = n.lines.size();
  n.net.show(old);
  n.net.load(old, {});
  EXPECT_EQ(n.lines.size(), before);  // no trace line for a handle the game let go
}

TEST(AdNetworkRelease, ReplacedInItsOwnCloseHandlerWhileShowing) {
  Net n(AdMode::Manual);
  RewardedAd ad = n.net.createRewarded("u");
  RewardedAd next;
  int closes = 0, earned = 0;
  n.net.attach(ad, AdEvent::EarnedReward, [&](const AdEventArgs&) {
    ++earned;
    n.net.release(ad);  // still showing: it must stay until its close
  });
  n.net.attach(ad, AdEvent::Closed, [&](const AdEventArgs&) {
    ++closes;
    n.net.release(ad);
    next = n.net.createRewarded("u");
  });
  n.net.load(ad, {});
  ASSERT_EQ(n.net.report(AdKind::Rewarded, AdEvent::Loaded), "");
  n.net.show(ad);
  ASSERT_EQ(n.net.report(AdKind::Rewarded, AdEvent::EarnedReward), "");
  ASSERT_TRUE(n.net.fullScreen().has_value());
  ASSERT_EQ(n.net.report(AdKind::Rewarded, AdEvent::Closed), "");
  EXPECT_EQ(earned, 1);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(n.net.fullScreen().has_value());
  // Gone now: a second close finds no advert showing.
  EXPECT_NE(n.net.report(AdKind::Rewarded, AdEvent::Closed), "");
  n.net.load(next, {});
  EXPECT_EQ(n.net.report(AdKind::Rewarded, AdEvent::Loaded), "");
  EXPECT_TRUE(n.net.isLoaded(next));
}

}  // namespace
