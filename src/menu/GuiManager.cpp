#include "menu/GuiManager.h"

// Stand-in bodies until the menu lands.
void GuiManager::onCreate() { instance = this; }
void GuiManager::onStart() {}
void GuiManager::soundOn() {}
void GuiManager::soundOff() {}
void GuiManager::play() {}
void GuiManager::closeTrainPanel() {}
void GuiManager::openSetting() {}
void GuiManager::closeSetting() {}
void GuiManager::quit() {}
void GuiManager::closeQuit() {}
void GuiManager::quitGame() {}
void GuiManager::rateUs() {}
void GuiManager::privacy() {}
void GuiManager::moreGames() {}
void GuiManager::nextLevels() {}
void GuiManager::previousLevels() {}
void GuiManager::unlockLevelss() {}
void GuiManager::unlockLevels() {}
void GuiManager::selectLevels(int) {}
void GuiManager::selectLevel(int) {}
void GuiManager::closeLevelPanel() {}
void GuiManager::nextTrain() {}
void GuiManager::previousTrain() {}
void GuiManager::purchaseTrain() {}
void GuiManager::purchaseGunByAd() {}
void GuiManager::selectTrain() {}
void GuiManager::freeCashPressed() {}
void GuiManager::openStore(bool) {}
void GuiManager::storeOfferClick(int) {}
void GuiManager::rewardFreeCash() {}
void GuiManager::gunAdReward() {}
void GuiManager::allGunsByAdReward() {}
void GuiManager::unlockGunByAd() {}
void GuiManager::closePurchaseWarning() {}

void GuiManager::describe(vk::ClassBuilder<GuiManager>& c) {
  c.field("loadPanel", &GuiManager::loadPanel)
      .field("TrainPanel", &GuiManager::TrainPanel)
      .field("LevelPanel", &GuiManager::LevelPanel)
      .field("MainPanel", &GuiManager::MainPanel)
      .field("quitPanel", &GuiManager::quitPanel)
      .field("settingPanel", &GuiManager::settingPanel)
      .field("MainMenu", &GuiManager::MainMenu)
      .field("Guns", &GuiManager::Guns)
      .field("selectBtn", &GuiManager::selectBtn)
      .field("purchaseBtn", &GuiManager::purchaseBtn)
      .field("purchaseBtnAd", &GuiManager::purchaseBtnAd)
      .field("purchaseWarning", &GuiManager::purchaseWarning)
      .field("canvass", &GuiManager::canvass)
      .field("currentTrain", &GuiManager::currentTrain)
      .field("coin_collect", &GuiManager::coin_collect)
      .field("Text1", &GuiManager::Text1)
      .field("levels", &GuiManager::levels)
      .field("locks", &GuiManager::locks)
      .staticField("instance", &GuiManager::instance)
      .field("freeCashBool", &GuiManager::freeCashBool)
      .field("Train", &GuiManager::Train)
      .field("TrainSpecs", &GuiManager::TrainSpecs)
      .field("sound", &GuiManager::sound)
      .field("mute", &GuiManager::mute)
      .field("purchaseGunAd", &GuiManager::purchaseGunAd)
      .field("levelbuttons", &GuiManager::levelbuttons)
      .field("lockButtons", &GuiManager::lockButtons)
      .field("previousLevelBtn", &GuiManager::previousLevelBtn)
      .field("totalLevelsCount", &GuiManager::totalLevelsCount)
      .field("currentLoop", &GuiManager::currentLoop)
      .field("storePanel", &GuiManager::storePanel)
      .field("gunAdCountTxt", &GuiManager::gunAdCountTxt)
      .field("gunAd", &GuiManager::gunAd)
      .field("allGunsAd", &GuiManager::allGunsAd)
      .field("adCount", &GuiManager::adCount)
      .staticInstance(&GuiManager::instance);
  c.method("soundOn", &GuiManager::soundOn)
      .method("soundOff", &GuiManager::soundOff)
      .method("play", &GuiManager::play)
      .method("closeTrainPanel", &GuiManager::closeTrainPanel)
      .method("openSetting", &GuiManager::openSetting)
      .method("closeSetting", &GuiManager::closeSetting)
      .method("quit", &GuiManager::quit)
      .method("closeQuit", &GuiManager::closeQuit)
      .method("quitGame", &GuiManager::quitGame)
      .method("rateUs", &GuiManager::rateUs)
      .method("privacy", &GuiManager::privacy)
      .method("moreGames", &GuiManager::moreGames)
      .method("nextLevels", &GuiManager::nextLevels)
      .method("previousLevels", &GuiManager::previousLevels)
      .method("unlockLevelss", &GuiManager::unlockLevelss)
      .method("unlockLevels", &GuiManager::unlockLevels)
      .method("selectLevels", &GuiManager::selectLevels)
      .method("selectLevel", &GuiManager::selectLevel)
      .method("closeLevelPanel", &GuiManager::closeLevelPanel)
      .method("nextTrain", &GuiManager::nextTrain)
      .method("previousTrain", &GuiManager::previousTrain)
      .method("purchaseTrain", &GuiManager::purchaseTrain)
      .method("purchaseGunByAd", &GuiManager::purchaseGunByAd)
      .method("selectTrain", &GuiManager::selectTrain)
      .method("freeCashPressed", &GuiManager::freeCashPressed)
      .method("openStore", &GuiManager::openStore)
      .method("storeOfferClick", &GuiManager::storeOfferClick)
      .method("rewardFreeCash", &GuiManager::rewardFreeCash)
      .method("gunAdReward", &GuiManager::gunAdReward)
      .method("allGunsByAdReward", &GuiManager::allGunsByAdReward)
      .method("unlockGunByAd", &GuiManager::unlockGunByAd)
      .method("closePurchaseWarning", &GuiManager::closePurchaseWarning);
}

VK_REGISTER_COMPONENT(GuiManager)
