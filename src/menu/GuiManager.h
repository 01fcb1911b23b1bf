// The main menu's controller: start-up, panels, sound, settings and quit, outside links, the
// level pages, the gun panel and coins, the store offers and their rewards, and the routine that
// loads the gameplay scene. (Names that concern guns use the word Train.)
//
// Invariants:
// - Coins change only through the engine's saturating helpers, so no balance wraps round.
// - Every handler that touches scene objects ends silently at a failing step, keeping what the
//   steps before it did; the advert handlers and reward handlers have no such guard, so their
//   failures reach the engine's error line.
// - The four reward flags name the reward a pending advert pays; the ad manager's dispatch tests
//   them in the order freeCashBool, gunAd, allGunsAd, purchaseGunAd (payFirstReward), through
//   the RewardScreen seam, as the menu's rank: a live menu shadows the gameplay controller.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ads/RewardScreen.h"
#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

class GuiManager : public RewardScreen {
 public:
  vk::ObjRef loadPanel;
  vk::ObjRef TrainPanel;
  vk::ObjRef LevelPanel;
  vk::ObjRef MainPanel;
  vk::ObjRef quitPanel;
  vk::ObjRef settingPanel;
  vk::ObjRef MainMenu;
  vk::ObjRef Guns;
  vk::ObjRef selectBtn, purchaseBtn, purchaseBtnAd, purchaseWarning;
  vk::Ref<vk::Canvas> canvass;
  vk::Ref<vk::Text> coin_collect;
  vk::Ref<vk::Text> Text1;
  std::vector<vk::ObjRef> levels, locks;
  static inline vk::Ref<GuiManager> instance;
  bool freeCashBool = false;
  std::vector<vk::ObjRef> Train, TrainSpecs;
  vk::ObjRef sound;
  vk::ObjRef mute;
  bool purchaseGunAd = false;
  std::vector<vk::ObjRef> levelbuttons, lockButtons;
  vk::ObjRef previousLevelBtn;
  int totalLevelsCount = 0;
  vk::ObjRef storePanel;
  vk::Ref<vk::Text> gunAdCountTxt;
  bool gunAd = false;
  bool allGunsAd = false;

  // Outside links: the game's store page, the maker's privacy page, the store's developer page.
  std::string rateUsLink = "https://play.google.com/store/apps/details?id=com.varnok.game";
  std::string privacyLink = "https://varnok.example.com/privacy";
  std::string moreGamesLink = "https://play.google.com/store/apps/developer?id=Varnok+Games";

  void onCreate();
  void onStart();

  // Menu controller
  void soundOn();
  void soundOff();
  void play();
  void closeTrainPanel();
  void openSetting();
  void closeSetting();
  void quit();
  void closeQuit();
  void quitGame();
  void rateUs();
  void privacy();
  void moreGames();

  // Level pages
  void nextLevels();
  void previousLevels();
  void unlockLevelss();
  void unlockLevels();
  void selectLevels(int index);
  void selectLevel(int levelNumber);
  void closeLevelPanel();

  // Guns and coins
  void nextTrain();
  void previousTrain();
  void purchaseTrain();
  void purchaseGunByAd();
  void selectTrain();
  void freeCashPressed();
  void openStore(bool isOpen);
  void storeOfferClick(int index);
  void rewardFreeCash();
  void gunAdReward();
  void allGunsByAdReward();
  void unlockGunByAd();
  void closePurchaseWarning();
  void payFirstReward() override;  // freeCashBool, gunAd, allGunsAd, purchaseGunAd
  void clearRewardFlags() override;

  static void describe(vk::ClassBuilder<GuiManager>& c);

 private:
  int currentTrain = 0;
  std::shared_ptr<vk::SceneLoad> sync;
  int currentLoop = -1;
  int adCount = 0;

  void startSubMethod();
  void setSound();
  vk::Routine loadScene();
  void showPage(int page);  // the body of nextLevels and previousLevels
  void checkPreviousButton();
  void openLevelPanel();
  void currentTrainStatus();
  void showPrice();
  int _price() const;
};
