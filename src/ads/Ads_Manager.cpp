#include "ads/Ads_Manager.h"

void Ads_Manager::ShowSmallAdmobBanner() {}
void Ads_Manager::ShowLargeAdmobBanner() {}
void Ads_Manager::HideSmallAdmobBanner() {}
void Ads_Manager::HideLargeAdmobBanner() {}
void Ads_Manager::ShowInterstitial() {}
void Ads_Manager::rewardedVideoCall() {}

void Ads_Manager::describe(vk::ClassBuilder<Ads_Manager>& c) {
  c.staticInstance(&Ads_Manager::Instance)
      .method("ShowSmallAdmobBanner", &Ads_Manager::ShowSmallAdmobBanner)
      .method("ShowLargeAdmobBanner", &Ads_Manager::ShowLargeAdmobBanner)
      .method("HideSmallAdmobBanner", &Ads_Manager::HideSmallAdmobBanner)
      .method("HideLargeAdmobBanner", &Ads_Manager::HideLargeAdmobBanner)
      .method("ShowInterstitial", &Ads_Manager::ShowInterstitial)
      .method("rewardedVideoCall", &Ads_Manager::rewardedVideoCall);
}

VK_REGISTER_COMPONENT(Ads_Manager)
