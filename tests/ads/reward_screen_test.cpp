// The reward seam between the ad manager and the two screens that own reward flags: every
// clearing point clears both live screens' flags, and a screen that is gone neither shadows the
// other nor gets paid. (The timing of the dispatch and its fallback chain are the driver scripts'
// business: tests/scripts/ads_reward_*.vks.)
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <variant>

#include "ads/RewardScreen.h"
#include "flow/GameManager.h"
#include "menu/GuiManager.h"
#include "platform/engine/engine_core.h"
#include "platform/engine/scene_loader.h"

namespace {

// A menu with just the panels its clearing handlers show, beside a bare gameplay controller.
struct BothScreens : ::testing::Test {
  BothScreens() {
    auto parsed = vk::parseSceneText(R"({"name": "Both", "objects": [
        {"name": "Setting", "active": false}, {"name": "Quit", "active": false}, {"name": "Group"},
        {"name": "Menu", "components": [{"type": "GuiManager", "settingPanel": "Setting",
                                         "quitPanel": "Quit", "MainMenu": "Group"}]},
        {"name": "Game", "components": [{"type": "GameManager"}]}]})",
                                     "both screens");
    if (auto* err = std::get_if<std::string>(&parsed)) ADD_FAILURE() << *err;
    engine.activate(std::get<vk::SceneFile>(parsed));
    engine.runFrame();
  }

  GuiManager& menu() { return *GuiManager::instance; }
  GameManager& game() { return *GameManager::instance; }
  void setAll() {
    menu().freeCashBool = menu().gunAd = menu().allGunsAd = menu().purchaseGunAd = true;
    game().skipLevelBool = game().doubleCashGame = true;
  }
  void gone(const char* name) {
    vk::destroy(vk::findObject(name));
    engine.runFrame();
  }

  vk::Engine engine{vk::EngineOptions{}};
};

}  // namespace

TEST_F(BothScreens, EveryClearingPointClearsTheFlagsOfBothLiveScreensAndPaysNothing) {
  struct Case {
    const char* name;
    std::function<void(BothScreens&)> clear;
  };
  const Case cases[] = {
      {"OnPauseClick", [](BothScreens& s) { s.game().OnPauseClick(); }},
      {"openSetting", [](BothScreens& s) { s.menu().openSetting(); }},
      {"quit", [](BothScreens& s) { s.menu().quit(); }},
      {"selectLevels", [](BothScreens& s) { s.menu().selectLevels(0); }},
      {"the ad manager's flag reset", [](BothScreens&) { RewardScreen::clearAllLive(); }},
  };
  for (const Case& c : cases) {
    setAll();
    vk::prefs::set("coin_collect", 100);
    c.clear(*this);
    EXPECT_FALSE(menu().freeCashBool || menu().gunAd || menu().allGunsAd || menu().purchaseGunAd) << c.name;
    EXPECT_FALSE(game().skipLevelBool || game().doubleCashGame) << c.name;
    EXPECT_EQ(vk::prefs::get("coin_collect"), 100) << c.name;
  }
}

TEST_F(BothScreens, AScreenThatIsGoneNeitherShadowsNorIsPaid) {
  menu().gunAd = menu().purchaseGunAd = true;
  game().skipLevelBool = game().doubleCashGame = true;
  RewardScreen::payFirstLive();  // the live menu shadows the gameplay controller
  EXPECT_FALSE(menu().gunAd);
  EXPECT_EQ(vk::prefs::get("Player2"), 1);
  EXPECT_TRUE(menu().purchaseGunAd);
  EXPECT_TRUE(game().skipLevelBool);

  gone("Menu");
  RewardScreen::payFirstLive();  // one flag a call, the skip before the doubling
  EXPECT_FALSE(game().skipLevelBool);
  EXPECT_TRUE(game().doubleCashGame);
  RewardScreen::clearAllLive();
  EXPECT_FALSE(game().doubleCashGame);

  gone("Game");
  RewardScreen::payFirstLive();  // nobody left: nothing to pay, nothing to fail
  RewardScreen::clearAllLive();
  EXPECT_FALSE(GuiManager::instance.alive() || GameManager::instance.alive());
}
