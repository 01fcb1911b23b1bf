// Where the menu's handlers stop when the scene lacks something: the guarded ones end silently at
// the failing step and keep what came before; the advert and reward handlers let the failure out.
#include <gtest/gtest.h>

#include <climits>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "host/headless/driver.h"
#include "menu/GuiManager.h"
#include "platform/engine/engine_core.h"
#include "platform/engine/scene_loader.h"
#include "platform/services/services.h"

namespace {

using nlohmann::json;

json label(const std::string& name, const std::string& text) {
  return {{"name", name}, {"components", json::array({{{"type", "Text"}, {"text", text}}})}};
}
json object(const std::string& name, bool active = true) { return {{"name", name}, {"active", active}}; }

// A small menu: three level buttons a page, two guns, every panel a bare object.
json menuFields() {
  return {{"type", "GuiManager"},
          {"loadPanel", "UI/Load"},
          {"TrainPanel", "UI/Train"},
          {"LevelPanel", "UI/Level"},
          {"MainPanel", "UI/Main"},
          {"quitPanel", "UI/Quit"},
          {"settingPanel", "UI/Setting"},
          {"MainMenu", "UI/Group"},
          {"Guns", "Guns"},
          {"selectBtn", "UI/Select"},
          {"purchaseBtn", "UI/Buy"},
          {"purchaseBtnAd", "UI/BuyAd"},
          {"purchaseWarning", "UI/Warn"},
          {"canvass", "UI"},
          {"coin_collect", "UI/Coins"},
          {"Text1", "UI/Price"},
          {"gunAdCountTxt", "UI/AdCount"},
          {"levels", {"UI/Stage1", "UI/Stage2", "UI/Stage3"}},
          {"locks", {"UI/StageLock2", "UI/StageLock3"}},
          {"Train", {"Guns/G1", "Guns/G2"}},
          {"TrainSpecs", {"UI/S1", "UI/S2"}},
          {"sound", "UI/Sound"},
          {"mute", "UI/Mute"},
          {"levelbuttons", {"UI/B1", "UI/B2", "UI/B3"}},
          {"lockButtons", {"UI/L1", "UI/L2", "UI/L3"}},
          {"previousLevelBtn", "UI/Prev"},
          {"totalLevelsCount", 3},
          {"storePanel", "UI/Store"}};
}

struct MenuFixture : ::testing::Test {
  MenuFixture() { vk::installServices(engine); }
  vk::Engine engine{vk::EngineOptions{}};

  GuiManager& start(const json& fields) {
    json ui = json::array();
    for (const char* n : {"Load",  "Train", "Level",  "Main",   "Quit",   "Setting",    "Group",      "Select", "Buy",
                          "BuyAd", "Warn",  "Stage1", "Stage2", "Stage3", "StageLock2", "StageLock3", "S1",     "S2",
                          "Sound", "Mute",  "L1",     "L2",     "L3",     "Prev",       "Store"})
      ui.push_back(object(n));
    for (const char* n : {"Coins", "Price", "AdCount"}) ui.push_back(label(n, "x"));
    for (const char* n : {"B1", "B2", "B3"}) ui.push_back({{"name", n}, {"children", {label("Label", "x")}}});
    json scene = {{"name", "MainMenu"},
                  {"objects",
                   {{{"name", "UI"}, {"components", {{{"type", "Canvas"}}}}, {"children", ui}},
                    {{"name", "Guns"}, {"children", {object("G1"), object("G2")}}},
                    {{"name", "Menu"}, {"components", {fields}}}}}};
    auto parsed = vk::parseSceneText(scene.dump(), "menu test");
    if (auto* err = std::get_if<std::string>(&parsed)) ADD_FAILURE() << *err;
    engine.activate(std::get<vk::SceneFile>(parsed));
    engine.runFrame();
    return *GuiManager::instance;
  }
  static bool active(const char* path) { return vk::objectAtPath(path)->activeSelf(); }
  static std::string text(const char* path) { return vk::labelOf(*vk::objectAtPath(path))->text; }
};

}  // namespace

TEST_F(MenuFixture, StartUpEndsAtAFailingStepAndSkipsTheRest) {
  json f = menuFields();
  f.erase("canvass");  // step 2 fails: no coins shown, no sound default, no page, no sub-step
  start(f);
  EXPECT_EQ(text("UI/Coins"), "x");
  EXPECT_FALSE(vk::prefs::has("Sound"));
  EXPECT_FALSE(vk::prefs::has("Player1"));
  EXPECT_EQ(text("UI/B1/Label"), "x");
}

TEST_F(MenuFixture, AShortPageStopsThePageButNotTheSubStep) {
  json f = menuFields();
  f["levelbuttons"] = {"UI/B1", "UI/B2"};  // one short of totalLevelsCount
  vk::prefs::set("LevelPlayed", 1);
  start(f);
  EXPECT_EQ(text("UI/B1/Label"), "1");
  EXPECT_EQ(text("UI/B2/Label"), "2");
  EXPECT_TRUE(active("UI/Prev"));  // the page handler stopped before it
  EXPECT_TRUE(active("UI/L2"));    // so did the locks
  EXPECT_EQ(vk::prefs::get("Player1"), 1);
  EXPECT_EQ(vk::prefs::get("Sound"), 1);
  EXPECT_FALSE(active("UI/Stage3"));  // the fixed list ran: level 2 open, level 3 not
  EXPECT_TRUE(active("UI/Stage2"));
  EXPECT_FALSE(active("UI/StageLock2"));
}

TEST_F(MenuFixture, TheFixedListStopsAtTheEndOfEitherList) {
  json f = menuFields();
  f["locks"] = {"UI/StageLock2"};
  vk::prefs::set("LevelPlayed", 5);
  start(f);
  EXPECT_FALSE(active("UI/StageLock2"));
  EXPECT_TRUE(active("UI/Stage2"));
  EXPECT_FALSE(active("UI/Stage3"));  // hidden first, and the walk ended before it
  EXPECT_TRUE(active("UI/Stage1"));   // never touched
}

TEST_F(MenuFixture, GuardedHandlersKeepTheStepsBeforeTheFailure) {
  json f = menuFields();
  f.erase("MainMenu");
  f["Train"] = {"Guns/G1", "Guns/G2", "Guns/G1", "Guns/G1", "Guns/G1", "Guns/G1", "Guns/G2"};  // seven guns
  f["TrainSpecs"] = {"UI/S1", "UI/S2", "UI/S1", "UI/S1", "UI/S1", "UI/S1", "UI/S2"};
  GuiManager& menu = start(f);

  menu.freeCashBool = true;
  menu.openSetting();  // the group is missing: the panel is up, the flags stay
  EXPECT_TRUE(active("UI/Setting"));
  EXPECT_TRUE(menu.freeCashBool);

  // the seventh gun has no price: the label keeps its text, the buttons still follow ownership
  vk::prefs::set("coin_collect", 100000);
  menu.previousTrain();
  EXPECT_EQ(text("UI/Price"), "x");
  EXPECT_FALSE(active("UI/Select"));
  EXPECT_TRUE(active("UI/Buy"));
  menu.purchaseTrain();  // and cannot be bought
  EXPECT_EQ(vk::prefs::get("coin_collect"), 100000);
  EXPECT_FALSE(vk::prefs::has("Player7"));
}

TEST_F(MenuFixture, AdvertAndRewardHandlersLetTheirFailureOut) {
  json f = menuFields();
  f.erase("selectBtn");
  f.erase("gunAdCountTxt");
  f.erase("storePanel");
  GuiManager& menu = start(f);

  EXPECT_THROW(menu.unlockGunByAd(), vk::MissingReference);
  EXPECT_EQ(vk::prefs::get("Player1"), 1);  // stored before the failing step
  EXPECT_FALSE(menu.purchaseGunAd);

  EXPECT_THROW(menu.allGunsByAdReward(), vk::MissingReference);
  EXPECT_FALSE(vk::prefs::has("GunAdCount"));  // the label comes before the store

  EXPECT_THROW(menu.openStore(true), vk::MissingReference);
}

TEST_F(MenuFixture, CoinsSaturateInsteadOfWrapping) {
  GuiManager& menu = start(menuFields());
  vk::prefs::set("coin_collect", INT_MAX - 100);
  menu.rewardFreeCash();
  EXPECT_EQ(vk::prefs::get("coin_collect"), INT_MAX);
  EXPECT_EQ(text("UI/Coins"), std::to_string(INT_MAX));
}
