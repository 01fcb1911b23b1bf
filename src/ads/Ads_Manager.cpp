/*
 * Requests, shows and replaces the game's adverts through vk::adClient() and passes earned rewards
 * on to RewardScreen. Initialization issues one request for each kind of advert, and the client's
 * events come back through callbacks into the Handle methods, which set flags, log, reload or
 * start the reward routine. The show calls test the network, then CheckInitialization, then
 * whether there is something to show, and otherwise do nothing visible. Three paths lead to a
 * reward: an earned rewarded advert, an earned rewarded interstitial and the close of a plain
 * interstitial, all ending in rewardUser.
 */
#include "ads/Ads_Manager.h"

#include <exception>

#include "ads/RewardScreen.h"

// ---------------------------------------------------------------- life cycle

void Ads_Manager::onCreate() {
  // Every manager keeps the screen on, also one that is about to remove itself.
  vk::setSleepTimeoutNever();
  // A second manager schedules its own object for destruction and returns before touching
  // Instance, so the first one stays in charge with its loaded adverts and handlers.
  if (Instance && Instance.get() != this) {
    vk::destroy(object());
    return;
  }
  Instance = this;
  gameObject().markSurvivesSceneLoad();
}

// The test ids must be in place before InitializeAds, because the requests read bannerId and
// interstitialID as they are made. Both banners use bannerId, so one swap covers the two; the
// rewarded ids are not changed by test mode.
void Ads_Manager::onStart() {
  if (enableTestMode) {
    bannerId = testBannerId;
    interstitialID = testInterstitialId;
  }
  SmallBannerOnceLoaded = false;
  LargeBannerOnceLoaded = false;
  // A start without network leaves the manager uninitialized. The first later call that gets as
  // far as CheckInitialization then does the work.
  if (IsInternetConnection())
    InitializeAds();
  else
    isAdInitialized = false;
}

bool Ads_Manager::IsInternetConnection() { return vk::networkReachable(); }

// Returns true only if initialization had already happened. The call that triggers it gets false,
// since its adverts have only just been requested, and the caller gives up for that time. After an
// offline start, a first ShowInterstitial with network sends the requests and shows nothing; a
// second one can show the advert if it has loaded by then.
bool Ads_Manager::CheckInitialization() {
  if (isAdInitialized) return true;
  InitializeAds();
  return false;
}

void Ads_Manager::InitializeAds() {
  // Set before the requests go out, so a CheckInitialization made while they run does not start a
  // second round. The flag means that the requests were issued, not that any advert has loaded.
  isAdInitialized = true;
  vk::adClient().initialize(appID);
  RequestBanner();
  RequestLargeBanner();
  RequestInterstitial();
  RequestReward();
  RequestRewardedInterstitial();
}

// Shared by the banner, interstitial and rewarded loads. The rewarded interstitial builds its own
// request, so a setting added here would not reach it.
vk::AdRequest Ads_Manager::CreateAdRequest() { return vk::AdRequest{}; }

// Wraps a member handler for the client. The callback holds a Ref instead of a bare pointer and
// looks it up at each event, so an event that arrives when the Ref yields null is dropped.
vk::AdHandler Ads_Manager::bind(void (Ads_Manager::*handler)(const vk::AdEventArgs&)) {
  return [self = vk::Ref<Ads_Manager>(this), handler](const vk::AdEventArgs& args) {
    if (Ads_Manager* m = self.get()) (m->*handler)(args);
  };
}

// ---------------------------------------------------------------- banners

void Ads_Manager::RequestBanner() {
  // One view serves the whole run: once the field is set, further requests do nothing, also after
  // a failed load, which is only logged.
  if (smallbannerView) return;
  vk::AdClient& net = vk::adClient();
  smallbannerView = net.createBanner(bannerId, vk::AdSize::Banner, bannerSmallPosition);
  // Handlers are attached before load, so that no result can arrive unheard. Tokens are kept just
  // for the handlers that are detached later.
  smallLoadedToken_ = net.attach(smallbannerView, vk::AdEvent::Loaded, bind(&Ads_Manager::HandleAdLoaded));
  net.attach(smallbannerView, vk::AdEvent::FailedToLoad, bind(&Ads_Manager::HandleSmallBannerAdFailedtoLoad));
  smallLeftToken_ =
      net.attach(smallbannerView, vk::AdEvent::LeftApplication, bind(&Ads_Manager::HandleAdLeftApplication));
  net.load(smallbannerView, CreateAdRequest());
}

void Ads_Manager::RequestLargeBanner() {
  if (largebannerView) return;
  vk::AdClient& net = vk::adClient();
  // Same advert id as the small banner; the size and the position set them apart.
  largebannerView = net.createBanner(bannerId, vk::AdSize::MediumRectangle, bannerLargePosition);
  largeLoadedToken_ = net.attach(largebannerView, vk::AdEvent::Loaded, bind(&Ads_Manager::HandleLargeBannerAdLoaded));
  largeLeftToken_ =
      net.attach(largebannerView, vk::AdEvent::LeftApplication, bind(&Ads_Manager::HandleLargeBannerAdLeftApplication));
  net.attach(largebannerView, vk::AdEvent::FailedToLoad, bind(&Ads_Manager::HandleLargeBannerAdFailedtoLoad));
  net.load(largebannerView, CreateAdRequest());
  net.hide(largebannerView);  // visible only between a show and the next hide
}

// The loaded flag is tested last, so a call made before the banner has loaded can still start
// initialization. Once set, the flag stays true, and the banner can be shown and hidden repeatedly
// without a new load.
void Ads_Manager::ShowSmallAdmobBanner() {
  if (!IsInternetConnection()) return;
  if (!CheckInitialization()) return;
  if (SmallBannerOnceLoaded) vk::adClient().show(smallbannerView);
}

void Ads_Manager::ShowLargeAdmobBanner() {
  if (!IsInternetConnection()) return;
  if (!CheckInitialization()) return;
  if (LargeBannerOnceLoaded) vk::adClient().show(largebannerView);
}

// No network test here, so a banner already on screen can be hidden after the connection drops.
// Testing the loaded flag first means a hide before the first load returns without starting
// initialization.
void Ads_Manager::HideSmallAdmobBanner() {
  if (!SmallBannerOnceLoaded) return;
  if (!CheckInitialization()) return;
  vk::adClient().hide(smallbannerView);
}

void Ads_Manager::HideLargeAdmobBanner() {
  if (!LargeBannerOnceLoaded) return;
  if (!CheckInitialization()) return;
  vk::adClient().hide(largebannerView);
}

// The field keeps the destroyed view, so the banner is never requested again this run.
void Ads_Manager::DestroySmallBanner() { vk::adClient().destroy(smallbannerView); }
void Ads_Manager::DestroyLargeBanner() { vk::adClient().destroy(largebannerView); }

void Ads_Manager::HandleAdLoaded(const vk::AdEventArgs&) { SmallBannerOnceLoaded = true; }

void Ads_Manager::HandleSmallBannerAdFailedtoLoad(const vk::AdEventArgs& args) {
  vk::debugLog("HandleFailedToReceiveAd event received with message small: " + args.message);
}

// Stops listening for loads and for further departures; the failure handler stays attached.
// SmallBannerOnceLoaded keeps its value, so a banner that had loaded can still be shown and
// hidden.
void Ads_Manager::HandleAdLeftApplication(const vk::AdEventArgs&) {
  vk::AdClient& net = vk::adClient();
  net.detach(smallLoadedToken_);
  net.detach(smallLeftToken_);
}

void Ads_Manager::HandleLargeBannerAdLoaded(const vk::AdEventArgs&) { LargeBannerOnceLoaded = true; }

void Ads_Manager::HandleLargeBannerAdFailedtoLoad(const vk::AdEventArgs& args) {
  vk::debugLog("HandleFailedToReceiveAd event received with message large: " + args.message);
}

void Ads_Manager::HandleLargeBannerAdLeftApplication(const vk::AdEventArgs&) {
  vk::AdClient& net = vk::adClient();
  net.detach(largeLoadedToken_);
  net.detach(largeLeftToken_);
}

// ---------------------------------------------------------------- interstitial

void Ads_Manager::RequestInterstitial() {
  // Unlike the banners, each call makes a new advert. The tokens are overwritten with it, so they
  // belong to the advert now held, and isInterstitialLoaded asks about the new one from here on.
  vk::AdClient& net = vk::adClient();
  if (interstitial) net.release(interstitial);  // replaced: the old one is let go
  interstitial = net.createInterstitial(interstitialID);
  interLoadedToken_ = net.attach(interstitial, vk::AdEvent::Loaded, bind(&Ads_Manager::HandleInterstitialLoaded));
  interClosedToken_ = net.attach(interstitial, vk::AdEvent::Closed, bind(&Ads_Manager::HandleInterstitialClosed));
  interLeftToken_ =
      net.attach(interstitial, vk::AdEvent::LeftApplication, bind(&Ads_Manager::HandleInterstitialLeftApplication));
  net.attach(interstitial, vk::AdEvent::FailedToLoad, bind(&Ads_Manager::HandleOnAdFailedToLoadInt));
  net.load(interstitial, CreateAdRequest());
}

// More than a query: with network but no initialization yet, it starts the initialization and
// answers false.
bool Ads_Manager::isInterstitialLoaded() {
  if (!IsInternetConnection()) return false;
  if (!CheckInitialization()) return false;
  return vk::adClient().isLoaded(interstitial);
}

void Ads_Manager::ShowInterstitial() {
  if (isInterstitialLoaded()) vk::adClient().show(interstitial);
}

// Nothing to record: the client is asked with isLoaded at show time, where the banners rely on
// their own flags.
void Ads_Manager::HandleInterstitialLoaded(const vk::AdEventArgs&) {}

// Requests the replacement first, then starts the reward routine. This happens on each close that
// is heard, whether the advert came from ShowInterstitial or from the last fallback in
// rewardedVideoCall. The catch keeps an exception from the routine's start out of the client's
// event call.
void Ads_Manager::HandleInterstitialClosed(const vk::AdEventArgs&) {
  RequestInterstitial();
  try {
    startRoutine(rewardUser());
  } catch (...) {
  }
}

// After the user left through the advert its close is not heard: no reload, no reward.
void Ads_Manager::HandleInterstitialLeftApplication(const vk::AdEventArgs&) {
  vk::AdClient& net = vk::adClient();
  net.detach(interLoadedToken_);
  net.detach(interClosedToken_);
  net.detach(interLeftToken_);
}

void Ads_Manager::HandleOnAdFailedToLoadInt(const vk::AdEventArgs& args) {
  vk::debugLog("HandleFailedToReceiveAd event received with message Interstitial: " + args.message);
}

// ---------------------------------------------------------------- rewarded advert

void Ads_Manager::RequestReward() {
  // True means a new rewarded advert is due. It is cleared only after load has been called, so an
  // exception on the way leaves it set and a later call can try again.
  if (!reqRewardedAdVideo) return;
  try {
    vk::AdClient& net = vk::adClient();
    if (rewardedAd) net.release(rewardedAd);
    rewardedAd = net.createRewarded(rewardedId);
    net.attach(rewardedAd, vk::AdEvent::Loaded, bind(&Ads_Manager::HandleRewardedAdLoaded));
    net.attach(rewardedAd, vk::AdEvent::FailedToLoad, bind(&Ads_Manager::HandleRewardedAdFailedToLoad));
    net.attach(rewardedAd, vk::AdEvent::Opening, bind(&Ads_Manager::HandleRewardedAdOpening));
    net.attach(rewardedAd, vk::AdEvent::FailedToShow, bind(&Ads_Manager::HandleRewardedAdFailedToShow));
    net.attach(rewardedAd, vk::AdEvent::EarnedReward, bind(&Ads_Manager::HandleUserEarnedReward));
    net.attach(rewardedAd, vk::AdEvent::Closed, bind(&Ads_Manager::HandleRewardedAdClosed));
    net.load(rewardedAd, CreateAdRequest());
    reqRewardedAdVideo = false;
  } catch (const std::exception& e) {
    vk::debugLog(std::string("Failed to Load") + e.what());
  }
}

void Ads_Manager::HandleRewardedAdLoaded(const vk::AdEventArgs&) {
  vk::debugLog("HandleRewardedAdLoaded event received");
}

void Ads_Manager::HandleRewardedAdFailedToLoad(const vk::AdEventArgs& args) {
  vk::debugLog("HandleRewardedAdFailedToLoad event received with message: " + args.message);
}

void Ads_Manager::HandleRewardedAdOpening(const vk::AdEventArgs&) {
  vk::debugLog("HandleRewardedAdOpening event received");
}

// The advert will not be seen, so the live reward screens are cleared, as rewardedVideoCall does
// when it finds nothing to show.
void Ads_Manager::HandleRewardedAdFailedToShow(const vk::AdEventArgs& args) {
  RewardScreen::clearAllLive();
  vk::debugLog("HandleRewardedAdFailedToShow event received with message: " + args.message);
}

// The reward hangs on this event and not on the close, so an advert closed without it pays
// nothing.
void Ads_Manager::HandleUserEarnedReward(const vk::AdEventArgs&) {
  try {
    startRoutine(rewardUser());
  } catch (...) {
  }
}

void Ads_Manager::HandleRewardedAdClosed(const vk::AdEventArgs&) {
  try {
    vk::debugLog("HandleRewardedAdClosed event received");
    // Must come before RequestReward, which returns at once while the flag is false.
    reqRewardedAdVideo = true;
    RequestReward();
  } catch (const std::exception& e) {
    vk::debugLog(std::string("Failed to Close") + e.what());
  }
}

// ---------------------------------------------------------------- rewarded interstitial

void Ads_Manager::RequestRewardedInterstitial() {
  // There is no advert object to hold until the load ends, so the result arrives in a callback
  // with either an advert or an error, guarded by a Ref as in bind.
  vk::adClient().loadRewardedInterstitial(
      rewardedIntId, vk::AdRequest{},
      [self = vk::Ref<Ads_Manager>(this)](vk::RewardedInterstitial ad, std::optional<std::string> error) {
        if (Ads_Manager* m = self.get()) m->adLoadCallback(ad, std::move(error));
      });
}

void Ads_Manager::adLoadCallback(vk::RewardedInterstitial ad, std::optional<std::string> error) {
  // On an error the advert held so far, if any, stays in place and can still be shown.
  if (error) return;
  vk::AdClient& net = vk::adClient();
  // The ids are compared so that a load handing back the advert already held does not release the
  // very one about to be kept.
  if (rewardedInterstitialAd && !(rewardedInterstitialAd.id == ad.id)) net.release(rewardedInterstitialAd);
  rewardedInterstitialAd = ad;
  // No earned-reward handler is attached here: for this kind the reward comes through the callback
  // given to show.
  net.attach(ad, vk::AdEvent::FailedToShow, bind(&Ads_Manager::HandleAdFailedToPresent));
  net.attach(ad, vk::AdEvent::Opening, bind(&Ads_Manager::HandleAdDidPresent));
  net.attach(ad, vk::AdEvent::Closed, bind(&Ads_Manager::HandleAdDidDismiss));
  net.attach(ad, vk::AdEvent::Paid, bind(&Ads_Manager::HandlePaidEvent));
}

void Ads_Manager::userEarnedRewardCallback(const vk::AdReward&) { startRoutine(rewardUser()); }
void Ads_Manager::HandleAdFailedToPresent(const vk::AdEventArgs&) { RewardScreen::clearAllLive(); }
void Ads_Manager::HandleAdDidPresent(const vk::AdEventArgs&) {}
// Asks for the next advert; the dismissed one stays in rewardedInterstitialAd until adLoadCallback
// replaces it.
void Ads_Manager::HandleAdDidDismiss(const vk::AdEventArgs&) { RequestRewardedInterstitial(); }
void Ads_Manager::HandlePaidEvent(const vk::AdEventArgs&) {}

// ---------------------------------------------------------------- the reward protocol

void Ads_Manager::rewardedVideoCall() {
  if (!IsInternetConnection()) return;
  if (!CheckInitialization()) return;
  vk::AdClient& net = vk::adClient();
  // Tried in a fixed order, one advert per call: rewarded, rewarded interstitial, plain
  // interstitial. With the first not loaded and the second held, the second is shown even if a
  // plain interstitial is ready. With none of them available, the live reward screens are cleared.
  if (net.isLoaded(rewardedAd)) {
    net.show(rewardedAd);
    return;
  }
  // A held rewarded interstitial is shown again and again: the client gives no loaded test for it.
  if (rewardedInterstitialAd) {
    net.show(rewardedInterstitialAd, [self = vk::Ref<Ads_Manager>(this)](const vk::AdReward& reward) {
      if (Ads_Manager* m = self.get()) m->userEarnedRewardCallback(reward);
    });
    return;
  }
  // The interstitial's close starts the reward routine, which pays the flag.
  if (net.isLoaded(interstitial)) {
    net.show(interstitial);
    return;
  }
  RewardScreen::clearAllLive();
}

// Offers the rewarded advert alone: no fallback to another kind, and the reward screens are left
// as they are if it is not loaded.
void Ads_Manager::UserChoseToWatchAd() {
  try {
    if (!IsInternetConnection()) return;
    if (!CheckInitialization()) return;
    vk::AdClient& net = vk::adClient();
    if (net.isLoaded(rewardedAd)) net.show(rewardedAd);
  } catch (const std::exception& e) {
    vk::debugLog(std::string("Failed ") + e.what());
  }
}

void Ads_Manager::ShowRewardedInterstitialAd() {
  // Holding an advert is the only condition; network and initialization are not tested.
  if (!rewardedInterstitialAd) return;
  vk::adClient().show(rewardedInterstitialAd, [self = vk::Ref<Ads_Manager>(this)](const vk::AdReward& reward) {
    if (Ads_Manager* m = self.get()) m->userEarnedRewardCallback(reward);
  });
}

// Runs on the manager, which outlives every scene, so a scene change during the wait does not
// stop it: the screens that are live when the wait ends are the ones looked at.
vk::Routine Ads_Manager::rewardUser() {
  co_await vk::waitRealSeconds(0.2);
  RewardScreen::payFirstLive();
}

// ---------------------------------------------------------------- shared call sequences

void Ads_Manager::showFullScreenAdverts() {
  // Does nothing when there is no manager. After an offline start, the banner call initializes and
  // returns, and the interstitial call that follows already finds the manager initialized and goes
  // on to ask whether its advert is loaded.
  if (Instance) {
    Instance->ShowLargeAdmobBanner();
    Instance->ShowInterstitial();
  }
}

void Ads_Manager::backToSmallBanner() {
  if (Instance) {
    // Hiding needs no network but showing does, so the large banner goes away even when the small
    // one cannot be shown.
    Instance->HideLargeAdmobBanner();
    Instance->ShowSmallAdmobBanner();
  }
}

// ---------------------------------------------------------------- registry

void Ads_Manager::describe(vk::ClassBuilder<Ads_Manager>& c) {
  // The names are strings of their own, so renaming a member does not change the registered name.
  // The handler tokens are left out of the list.
  c.staticField("Instance", &Ads_Manager::Instance)
      .field("appID", &Ads_Manager::appID)
      .field("bannerId", &Ads_Manager::bannerId)
      .field("bannerSmallPosition", &Ads_Manager::bannerSmallPosition)
      .field("bannerLargePosition", &Ads_Manager::bannerLargePosition)
      .field("rewardedAd", &Ads_Manager::rewardedAd)
      .field("interstitialID", &Ads_Manager::interstitialID)
      .field("rewardedId", &Ads_Manager::rewardedId)
      .field("rewardedIntId", &Ads_Manager::rewardedIntId)
      .field("enableTestMode", &Ads_Manager::enableTestMode)
      .field("smallbannerView", &Ads_Manager::smallbannerView)
      .field("largebannerView", &Ads_Manager::largebannerView)
      .field("interstitial", &Ads_Manager::interstitial)
      .field("SmallBannerOnceLoaded", &Ads_Manager::SmallBannerOnceLoaded)
      .field("LargeBannerOnceLoaded", &Ads_Manager::LargeBannerOnceLoaded)
      .field("isAdInitialized", &Ads_Manager::isAdInitialized)
      .field("reqRewardedAdVideo", &Ads_Manager::reqRewardedAdVideo)
      .field("rewardedInterstitialAd", &Ads_Manager::rewardedInterstitialAd)
      .field("testBannerId", &Ads_Manager::testBannerId)
      .field("testInterstitialId", &Ads_Manager::testInterstitialId)
      .staticInstance(&Ads_Manager::Instance);
  // The registered methods take no arguments and return nothing. Of the request methods, only
  // RequestRewardedInterstitial is among them; the others are reached through initialization and
  // the close handlers.
  c.method("ShowSmallAdmobBanner", &Ads_Manager::ShowSmallAdmobBanner)
      .method("ShowLargeAdmobBanner", &Ads_Manager::ShowLargeAdmobBanner)
      .method("HideSmallAdmobBanner", &Ads_Manager::HideSmallAdmobBanner)
      .method("HideLargeAdmobBanner", &Ads_Manager::HideLargeAdmobBanner)
      .method("DestroySmallBanner", &Ads_Manager::DestroySmallBanner)
      .method("DestroyLargeBanner", &Ads_Manager::DestroyLargeBanner)
      .method("ShowInterstitial", &Ads_Manager::ShowInterstitial)
      .method("rewardedVideoCall", &Ads_Manager::rewardedVideoCall)
      .method("UserChoseToWatchAd", &Ads_Manager::UserChoseToWatchAd)
      .method("ShowRewardedInterstitialAd", &Ads_Manager::ShowRewardedInterstitialAd)
      .method("RequestRewardedInterstitial", &Ads_Manager::RequestRewardedInterstitial)
      .note("one manager for the run: a second one removes its object when created");
}

VK_REGISTER_COMPONENT(Ads_Manager)
