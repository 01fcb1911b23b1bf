// The boot splash: switches the ad manager on at 0.2 s, asks it for the small banner at 2.5 s and
// loads "MainMenu" at 3.3 s. Every step runs under its own catch-all, so the menu opens whatever
// happens to the ad manager.
#pragma once

#include "platform/engine/engine.h"

class splashLoading : public vk::Component {
 public:
  vk::ObjRef ads;  // the object that carries the ad manager, its component disabled in the scene

  void onStart();
  void loadAds();
  void showAds();
  void loadScene();

  static void describe(vk::ClassBuilder<splashLoading>& c);
};
