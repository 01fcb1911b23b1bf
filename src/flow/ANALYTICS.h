// The analytics reporter: one persistent object that turns five moments of a level into events
// named by a fixed word followed directly by the stored "LevelPlayed". It keeps no state besides
// its static instance; delivery is the analytics client's business (vk::logAnalyticsEvent).
//
// Only levelStartAnalytics has a catch-all: the others let a failure reach their caller, which
// makes its analytics call as its last step.
#pragma once

#include <string_view>

#include "platform/engine/engine.h"

class ANALYTICS : public vk::Component {
 public:
  static inline vk::Ref<ANALYTICS> instance;  // set at creation, never cleared

  void onCreate();
  void levelStartAnalytics();
  void levelFailAnalytics();
  void levelCompleteAnalytics();
  void doubleCoins_Analytics();
  void OnSkipLevel_Analytics();

  static void describe(vk::ClassBuilder<ANALYTICS>& c);

 private:
  static void send(std::string_view word);
};
