/*
 * Queues the three boot steps by name when the scene starts; describe registers each method under
 * the same string, so a renamed step has to change in both places.
 */
#include "flow/splashLoading.h"

#include "ads/Ads_Manager.h"

void splashLoading::onStart() {
  try {
    vk::setTimeScale(1);
    invoke("loadAds", 0.2f);
    invoke("showAds", 2.5f);
    invoke("loadScene", 3.3f);
  } catch (...) {
  }
}

void splashLoading::loadAds() {
  try {
    ads->getComponent<Ads_Manager>().setEnabled(true);
  } catch (...) {
  }
}

void splashLoading::showAds() {
  try {
    // Without an ad manager instance the banner step does nothing and nothing is thrown.
    if (Ads_Manager::Instance) Ads_Manager::Instance->ShowSmallAdmobBanner();
  } catch (...) {
  }
}

void splashLoading::loadScene() {
  try {
    vk::loadSceneAsync("MainMenu");
  } catch (...) {
  }
}

void splashLoading::describe(vk::ClassBuilder<splashLoading>& c) {
  c.field("ads", &splashLoading::ads)
      .method("loadAds", &splashLoading::loadAds)
      .method("showAds", &splashLoading::showAds)
      .method("loadScene", &splashLoading::loadScene);
}

VK_REGISTER_COMPONENT(splashLoading)
