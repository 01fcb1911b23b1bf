/*
 * Drives Ads_Manager through an engine playing the AdsGame scene, and checks which banners the ad
 * network service has on screen and which manager survives when there are two. AdsWorld builds the
 * engine and installs the services before a scene starts. Each test then lets whole frames pass
 * with wait(), so that loading and object removal can finish before their results are compared.
 */
#include "ads/Ads_Manager.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ads/ad_network.h"
#include "platform/engine/engine_core.h"
#include "platform/services/services.h"

namespace {

// An engine on the built-in scenes and the ad tests' own, in auto mode.
struct AdsWorld {
  explicit AdsWorld(bool network) : engine(options(network)) { vk::installServices(engine); }

  static vk::EngineOptions options(bool network) {
    vk::EngineOptions o;
    o.sceneDirs = {VARNOK_ASSETS "/scenes", VARNOK_TESTS_DIR "/scenes/ads"};
    o.network = network;
    o.adsMode = "auto";
    return o;
  }
  void wait(double seconds) {
    // Adding 0.5 rounds to the nearest whole frame: a quotient that floating point leaves just
    // below 55 would otherwise be cut to 54.
    const uint64_t n = uint64_t(seconds / engine.options().dt + 0.5);
    for (uint64_t i = 0; i < n; ++i) engine.runFrame();
  }
  vk::AdNetwork& net() { return *engine.service<vk::AdNetwork>(); }
  // Which banners are on screen, as "SIZE@POSITION" words.
  std::string visible() {
    std::string out;
    for (const vk::VisibleBanner& b : net().visibleBanners())
      out += std::string(out.empty() ? "" : " ") + std::string(vk::adSizeName(b.size)) + "@" +
             std::string(vk::adPositionName(b.position));
    return out;
  }

  vk::Engine engine;
};

TEST(AdsManagerBanners, SmallShowsByItselfAndLargeOnlyBetweenShowAndHide) {
  // Starting offline keeps the manager uninitialised, so the first show call after the network
  // comes back has to do that work.
  AdsWorld w(false);
  ASSERT_EQ(w.engine.startScene("AdsGame"), "");
  w.wait(0.5);
  Ads_Manager& ads = *Ads_Manager::Instance;
  EXPECT_FALSE(ads.isAdInitialized);

  w.engine.setNetwork(true);
  ads.ShowSmallAdmobBanner();  // initialises, shows nothing in this call
  ads.ShowLargeAdmobBanner();  // before the large banner's load: nothing, and it stays hidden
  EXPECT_EQ(w.visible(), "");
  w.wait(1.1);
  EXPECT_EQ(w.visible(), "320x50@top");

  ads.ShowLargeAdmobBanner();
  EXPECT_EQ(w.visible(), "320x50@top 300x250@bottom-right");
  ads.HideLargeAdmobBanner();
  ads.HideSmallAdmobBanner();
  EXPECT_EQ(w.visible(), "");
  ads.ShowSmallAdmobBanner();
  // Unlike hiding, destroying leaves nothing for the next show call to bring back at once.
  ads.DestroySmallBanner();
  ads.ShowSmallAdmobBanner();
  EXPECT_EQ(w.visible(), "");
}

TEST(AdsManagerLifeCycle, ASecondManagerRemovesItsObjectAndTheFirstKeepsServing) {
  AdsWorld w(true);
  ASSERT_EQ(w.engine.startScene("AdsGame"), "");
  w.wait(0.1);
  const vk::Ref<Ads_Manager> first = Ads_Manager::Instance;
  ASSERT_TRUE(first);

  vk::ObjRef second = vk::createObject("SecondAds");
  second->addComponent<Ads_Manager>();
  w.wait(0.1);
  EXPECT_FALSE(second.alive());
  EXPECT_EQ(Ads_Manager::Instance, first);
  EXPECT_TRUE(first->gameObject().survivesSceneLoad());
  int sleeps = 0;
  // The comparison adds 1 for each line whose whole text matches; the removed manager's line stays
  // in the trace and still counts.
  for (const auto& line : w.engine.trace().lines()) sleeps += line.text == "sleep never";
  EXPECT_EQ(sleeps, 2);  // both managers keep the screen on
}

}  // namespace
