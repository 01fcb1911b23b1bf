/*
 * Each public method passes its word to send, which adds the stored level number and logs the
 * event.
 */
#include "flow/ANALYTICS.h"

#include <string>

#include "platform/analytics/analytics_service.h"

void ANALYTICS::onCreate() {
  // An instance created later takes over the reference from an earlier one.
  instance = this;
  gameObject().markSurvivesSceneLoad();
}

void ANALYTICS::send(std::string_view word) {
  std::string name(word);
  // A stored 3 turns "LevelStart" into "LevelStart3"; a missing key counts as 0.
  name += std::to_string(vk::prefs::get("LevelPlayed", 0));
  vk::logAnalyticsEvent(name);
}

void ANALYTICS::levelStartAnalytics() {
  // GameManager::onStart calls this before it picks a spawn point, so an escaping failure would
  // skip the enemies and the player's placement.
  try {
    send("LevelStart");
  } catch (...) {
  }
}
void ANALYTICS::levelFailAnalytics() { send("LevelFail"); }
void ANALYTICS::levelCompleteAnalytics() { send("LevelComplete"); }
void ANALYTICS::doubleCoins_Analytics() { send("2xreward"); }
void ANALYTICS::OnSkipLevel_Analytics() { send("LevelSkip"); }

void ANALYTICS::describe(vk::ClassBuilder<ANALYTICS>& c) {
  c.staticField("instance", &ANALYTICS::instance)
      .staticInstance(&ANALYTICS::instance)
      .method("levelStartAnalytics", &ANALYTICS::levelStartAnalytics)
      .method("levelFailAnalytics", &ANALYTICS::levelFailAnalytics)
      .method("levelCompleteAnalytics", &ANALYTICS::levelCompleteAnalytics)
      .method("doubleCoins_Analytics", &ANALYTICS::doubleCoins_Analytics)
      .method("OnSkipLevel_Analytics", &ANALYTICS::OnSkipLevel_Analytics);
}

VK_REGISTER_COMPONENT(ANALYTICS)
