// The persistent ad manager: banners, interstitials, rewarded adverts and the reward dispatch.
// (Until the ad network lands this is the public surface only; every operation does nothing.)
#pragma once

#include "platform/engine/engine.h"

class Ads_Manager : public vk::Component {
 public:
  static inline vk::Ref<Ads_Manager> Instance;

  void ShowSmallAdmobBanner();
  void ShowLargeAdmobBanner();
  void HideSmallAdmobBanner();
  void HideLargeAdmobBanner();
  void ShowInterstitial();
  void rewardedVideoCall();

  static void describe(vk::ClassBuilder<Ads_Manager>& c);
};
