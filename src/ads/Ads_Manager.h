// The persistent ad manager: the small and the large banner, the interstitial, the rewarded
// advert, the rewarded interstitial, and the reward dispatch that pays whichever screen asked.
//
// Invariants:
// - One manager serves the whole run: the first one created becomes `Instance` and survives scene
//   loads; any later one removes its own object during creation and never starts.
// - `isAdInitialized` goes true once, before the client is initialised, and never back; every
//   public advert operation first runs the network test and `CheckInitialization`, and a call that
//   has just started initialisation drops its own action.
// - Banner views, once created, stay in their fields for the run (also after a destroy), so each
//   banner is requested at most once. Interstitial and rewarded handles are replaced per request.
// - A reward is paid only by `rewardUser`, 0.2 s of real time after an earned reward or an
//   interstitial close: one flag a routine, the menu's flags before the gameplay controller's.
//   The manager reaches the screens' flags only through RewardScreen.h, never the screens.
// - Client events reach the handlers on the main thread, through the engine's hand-off.
#pragma once

#include <optional>
#include <string>

#include "platform/ads/ad_client.h"
#include "platform/engine/engine.h"

class Ads_Manager : public vk::Component {
 public:
  static inline vk::Ref<Ads_Manager> Instance;

  // Identifiers of this game at the ad network (settings: a scene may override them).
  std::string appID = "vk-app-7100000000000000~1000000001";
  std::string bannerId = "vk-unit-7100000000000000/2000000001";
  vk::AdPosition bannerSmallPosition = vk::AdPosition::Top;
  vk::AdPosition bannerLargePosition = vk::AdPosition::BottomRight;
  vk::RewardedAd rewardedAd;
  std::string interstitialID = "vk-unit-7100000000000000/3000000001";
  std::string rewardedId = "vk-unit-7100000000000000/4000000001";
  std::string rewardedIntId = "vk-unit-7100000000000000/5000000001";
  bool enableTestMode = false;
  vk::BannerView smallbannerView;
  vk::BannerView largebannerView;
  vk::Interstitial interstitial;
  bool SmallBannerOnceLoaded = false;
  bool LargeBannerOnceLoaded = false;
  bool isAdInitialized = false;
  bool reqRewardedAdVideo = true;
  vk::RewardedInterstitial rewardedInterstitialAd;
  // The network's published test units; test mode puts them in place of the banner and
  // interstitial units.
  std::string testBannerId = "vk-unit-0000000000000000/0000000001";
  std::string testInterstitialId = "vk-unit-0000000000000000/0000000002";

  void onCreate();
  void onStart();

  // Banners
  void ShowSmallAdmobBanner();
  void ShowLargeAdmobBanner();
  void HideSmallAdmobBanner();
  void HideLargeAdmobBanner();
  void DestroySmallBanner();
  void DestroyLargeBanner();
  bool IsInternetConnection();

  // Interstitial
  void ShowInterstitial();

  // Rewarded adverts
  void rewardedVideoCall();
  void UserChoseToWatchAd();
  void ShowRewardedInterstitialAd();
  void RequestRewardedInterstitial();

  // The call sequences the screens share; each does nothing while no manager is live.
  static void showFullScreenAdverts();  // the large banner, then an interstitial: an overlay opens
  static void backToSmallBanner();      // the large banner goes, then the small one shows

  static void describe(vk::ClassBuilder<Ads_Manager>& c);

 private:
  bool CheckInitialization();
  void InitializeAds();
  vk::AdRequest CreateAdRequest();
  void RequestBanner();
  void RequestLargeBanner();
  void RequestInterstitial();
  bool isInterstitialLoaded();
  void RequestReward();
  void adLoadCallback(vk::RewardedInterstitial ad, std::optional<std::string> error);
  vk::Routine rewardUser();

  void HandleAdLoaded(const vk::AdEventArgs& args);
  void HandleSmallBannerAdFailedtoLoad(const vk::AdEventArgs& args);
  void HandleAdLeftApplication(const vk::AdEventArgs& args);
  void HandleLargeBannerAdLoaded(const vk::AdEventArgs& args);
  void HandleLargeBannerAdFailedtoLoad(const vk::AdEventArgs& args);
  void HandleLargeBannerAdLeftApplication(const vk::AdEventArgs& args);

  void HandleInterstitialLoaded(const vk::AdEventArgs& args);
  void HandleInterstitialClosed(const vk::AdEventArgs& args);
  void HandleInterstitialLeftApplication(const vk::AdEventArgs& args);
  void HandleOnAdFailedToLoadInt(const vk::AdEventArgs& args);

  void HandleRewardedAdLoaded(const vk::AdEventArgs& args);
  void HandleRewardedAdFailedToLoad(const vk::AdEventArgs& args);
  void HandleRewardedAdOpening(const vk::AdEventArgs& args);
  void HandleRewardedAdFailedToShow(const vk::AdEventArgs& args);
  void HandleUserEarnedReward(const vk::AdEventArgs& args);
  void HandleRewardedAdClosed(const vk::AdEventArgs& args);

  void userEarnedRewardCallback(const vk::AdReward& reward);
  void HandleAdFailedToPresent(const vk::AdEventArgs& args);
  void HandleAdDidPresent(const vk::AdEventArgs& args);
  void HandleAdDidDismiss(const vk::AdEventArgs& args);
  void HandlePaidEvent(const vk::AdEventArgs& args);

  // Binds a handler to this manager by reference, so an event that arrives after the manager
  // is gone finds nothing to call.
  vk::AdHandler bind(void (Ads_Manager::*handler)(const vk::AdEventArgs&));

  // The attachments that are later detached again (leaving the application).
  vk::AdHandlerToken smallLoadedToken_ = 0, smallLeftToken_ = 0;
  vk::AdHandlerToken largeLoadedToken_ = 0, largeLeftToken_ = 0;
  vk::AdHandlerToken interLoadedToken_ = 0, interClosedToken_ = 0, interLeftToken_ = 0;
};
