// The main menu's controller. Sections: helpers; start-up and sound; panels; outside links;
// scene loading; level pages; guns and coins; store offers and rewards; registration.
#include "menu/GuiManager.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>

#include "ads/Ads_Manager.h"

namespace {

// Prices in coins by gun index; a gun beyond the table cannot be bought.
constexpr std::array<int, 6> kPrices = {0, 2000, 3000, 4000, 5000, 6000};

// Sets the object's own active flag; the panel methods below pair these calls, hiding one panel as
// they show another.
void show(const vk::ObjRef& object, bool shown) { object->setActive(shown); }

// The label of a level button sits on its first child.
vk::Text& buttonLabel(const vk::ObjRef& button) {
  return button->transform().child(0).gameObject().getComponent<vk::Text>();
}

// A whole decimal number, or an error: a lock is only set from a label it can read.
int64_t wholeNumber(const std::string& text) {
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: from_chars reports an error for empty text or a number too large, but
  // for "12a" it succeeds with 12 and stops at the "a", which only the end test catches. Leading
  // spaces are refused as well.
  if (ec != std::errc() || end != text.data() + text.size())
    throw std::invalid_argument("level label \"" + text + "\" is not a whole number");
  return value;
}

// Ownership keys count from 1 while gun indexes count from 0, so index 0 is "Player1". Widening
// before the addition keeps the largest int from overflowing.
std::string gunKey(int index) { return "Player" + std::to_string(int64_t(index) + 1); }

// Tested before each use of the advert manager's Instance in this menu; its static calls are made
// without it.
bool adsLive() { return Ads_Manager::Instance.alive(); }

}  // namespace

// ---------------------------------------------------------------- start-up and sound

void GuiManager::onCreate() {
  // Set at creation, before onStart fills the menu in. A menu created later takes the place of an
  // earlier one.
  instance = this;
  enlist(Rank::Menu, this);
}

void GuiManager::onStart() {
  currentTrain = 0;
  // The pattern used through most of this class: an exception skips the remaining steps of its own
  // block and goes no further. Methods called from here that have their own block fail separately,
  // so a fault in nextLevels does not keep startSubMethod from running.
  try {
    canvass->renderMode = vk::RenderMode::ScreenSpaceOverlay;
    coin_collect->text = std::to_string(vk::prefs::get("coin_collect"));
    // The stored sound state is applied only by soundOn and soundOff, not here.
    if (!vk::prefs::has("Sound")) vk::prefs::set("Sound", 1);
    // Opens the first page by stepping forward, so the page shown is one past currentLoop's
    // starting value: from -1 it shows page 0.
    nextLevels();
    startSubMethod();
  } catch (...) {
  }
}

void GuiManager::startSubMethod() {
  try {
    // Puts the clock back to normal speed, whatever scale was set before the menu started.
    vk::setTimeScale(1);
    vk::prefs::set("Player1", 1);  // the first gun is always owned
    unlockLevels();
    Ads_Manager::backToSmallBanner();
  } catch (...) {
  }
}

// Brings the two sound objects and the listener volume in line with the stored state. `sound` is
// the one shown at 0 and `mute` the one shown at 1; a stored value other than these changes
// nothing.
void GuiManager::setSound() {
  try {
    int32_t state = vk::prefs::get("Sound");
    if (state == 0) {
      show(sound, true);
      show(mute, false);
      vk::setListenerVolume(0);
    } else if (state == 1) {
      show(sound, false);
      show(mute, true);
      vk::setListenerVolume(1);
    }
  } catch (...) {
  }
}

void GuiManager::soundOn() {
  try {
    // Stored first, because setSound takes the state from the preferences and not from its caller.
    vk::prefs::set("Sound", 1);
    setSound();
  } catch (...) {
  }
}

void GuiManager::soundOff() {
  try {
    vk::prefs::set("Sound", 0);
    setSound();
  } catch (...) {
  }
}

// ---------------------------------------------------------------- panels

void GuiManager::play() {
  try {
    show(MainPanel, false);
    show(TrainPanel, true);
    show(Guns, true);  // not refreshed: it shows the gun shown last
    // The canvas mode goes with the guns: camera space where Guns is shown, overlay where it is
    // hidden. closeTrainPanel, selectTrain and closeLevelPanel keep the same pairing.
    canvass->renderMode = vk::RenderMode::ScreenSpaceCamera;
  } catch (...) {
  }
}

void GuiManager::closeTrainPanel() {
  try {
    show(TrainPanel, false);
    show(MainPanel, true);
    show(Guns, false);
    canvass->renderMode = vk::RenderMode::ScreenSpaceOverlay;
  } catch (...) {
  }
}

void GuiManager::openSetting() {
  try {
    show(settingPanel, true);
    show(MainMenu, false);
    // The advert call comes before clearAllLive, so reward flags are dropped last, after the panel
    // has changed.
    Ads_Manager::showFullScreenAdverts();
    clearAllLive();
  } catch (...) {
  }
}

void GuiManager::closeSetting() {
  try {
    show(settingPanel, false);
    show(MainMenu, true);
    Ads_Manager::backToSmallBanner();
  } catch (...) {
  }
}

void GuiManager::quit() {
  try {
    show(quitPanel, true);
    show(MainMenu, false);
    Ads_Manager::showFullScreenAdverts();
    clearAllLive();
  } catch (...) {
  }
}

void GuiManager::closeQuit() {
  try {
    show(quitPanel, false);
    show(MainMenu, true);
    Ads_Manager::backToSmallBanner();
  } catch (...) {
  }
}

void GuiManager::quitGame() {
  try {
    vk::quitApplication();
  } catch (...) {
  }
}

// Pending rewards are forgotten when a panel opens or a level is chosen (clearAllLive: this
// menu's flags, then the gameplay controller's when one is live): a reward paid after this finds
// no flag set.
void GuiManager::clearRewardFlags() {
  freeCashBool = false;
  gunAd = false;
  allGunsAd = false;
  purchaseGunAd = false;
}

// Pays at most one reward a call, in a fixed order: free cash, the two-gun offer, the all-guns
// offer, then the single gun. With freeCashBool and gunAd both set, the first call adds the coins
// and leaves gunAd for the next. Each flag is lowered before its payout, so a payout that throws
// is not tried again.
void GuiManager::payFirstReward() {
  if (freeCashBool) {
    freeCashBool = false;
    rewardFreeCash();
  } else if (gunAd) {
    gunAd = false;
    gunAdReward();
  } else if (allGunsAd) {
    allGunsAd = false;
    allGunsByAdReward();
  } else if (purchaseGunAd) {
    purchaseGunAd = false;
    unlockGunByAd();
  }
}

// ---------------------------------------------------------------- outside links

void GuiManager::rateUs() {
  try {
    // Without a network the press does nothing; privacy and moreGames behave the same way.
    if (vk::networkReachable()) vk::openUrl(rateUsLink);
  } catch (...) {
  }
}

void GuiManager::privacy() {
  try {
    if (vk::networkReachable()) vk::openUrl(privacyLink);
  } catch (...) {
  }
}

void GuiManager::moreGames() {
  try {
    if (vk::networkReachable()) vk::openUrl(moreGamesLink);
  } catch (...) {
  }
}

// ---------------------------------------------------------------- scene loading

// The loading panel stays up at least 3.8 + 2 seconds, however fast the load itself is.
vk::Routine GuiManager::loadScene() {
  co_await vk::waitSeconds(3.8);
  sync = vk::loadSceneAsync("GamePlay");
  // Holds the finished load back, so the loop waits for 0.9 and not for 1. The scene may take over
  // only once the flag is raised again after the last pause.
  sync->allowSceneActivation = false;
  while (sync->progress() < 0.9f) co_await vk::nextFrame();
  co_await vk::waitSeconds(2);
  sync->allowSceneActivation = true;
}

// ---------------------------------------------------------------- level pages

void GuiManager::nextLevels() {
  try {
    // The saturating step stops at the largest int where plain addition would overflow.
    showPage(vk::saturatingAdd(currentLoop, 1));
  } catch (...) {
  }
}

void GuiManager::previousLevels() {
  try {
    // No lower limit is tested here; checkPreviousButton keeps to it by hiding the button on page
    // 0.
    showPage(vk::saturatingAdd(currentLoop, -1));
  } catch (...) {
  }
}

// Numbers the buttons from the page: with 10 buttons a page, the third button (i = 2) of page 2
// reads 2 * 10 + 2 + 1 = 23. The labels must be written before unlockLevelss, which reads them
// back, and currentLoop before checkPreviousButton. Fewer buttons than totalLevelsCount makes at()
// throw, which ends the call before either of them.
void GuiManager::showPage(int page) {
  currentLoop = page;
  for (int i = 0; i < totalLevelsCount; ++i)
    buttonLabel(levelbuttons.at(size_t(i))).text = std::to_string(int64_t(page) * totalLevelsCount + i + 1);
  checkPreviousButton();
  unlockLevelss();
}

void GuiManager::checkPreviousButton() {
  // Has its own block so that trouble with this button does not keep showPage from updating the
  // locks.
  try {
    show(previousLevelBtn, currentLoop != 0);
  } catch (...) {
  }
}

// Locks follow the numbers the buttons show, so they always agree with the labels.
void GuiManager::unlockLevelss() {
  try {
    // The level after the last one played is open too: with LevelPlayed at 3, level 4 is unlocked
    // and level 5 is locked.
    int64_t open = int64_t(vk::prefs::get("LevelPlayed")) + 1;
    for (int i = 0; i < totalLevelsCount; ++i) {
      // If a label cannot be read, this lock and those after it stay as they were.
      int64_t level = wholeNumber(buttonLabel(levelbuttons.at(size_t(i))).text);
      show(lockButtons.at(size_t(i)), level > open);
    }
  } catch (...) {
  }
}

// Works on the separate `levels` and `locks` lists, by position and not by label. With LevelPlayed
// at 2 it hides locks 0 and 1 and shows levels 1 and 2. Entry 0 of `levels` is never touched, and
// locks are only ever hidden here, not put back.
void GuiManager::unlockLevels() {
  try {
    int32_t played = vk::prefs::get("LevelPlayed");
    for (size_t k = 1; k < levels.size(); ++k) show(levels[k], false);
    for (int64_t i = 0; i < played; ++i) {
      // LevelPlayed may exceed either list; the loop ends at the first missing entry.
      if (size_t(i) >= locks.size()) break;
      show(locks[size_t(i)], false);
      if (size_t(i) + 1 >= levels.size()) break;
      show(levels[size_t(i) + 1], true);
    }
  } catch (...) {
  }
}

void GuiManager::selectLevels(int index) {
  try {
    // Adds the levels of the earlier pages: index 3 on page 2, with 10 a page, stores 23, the
    // number on that page's third button.
    vk::prefs::set("LoadedLevel", vk::saturatingAdd(index, int64_t(currentLoop) * totalLevelsCount));
  } catch (...) {
  }
  // Outside the block, so pending rewards are dropped even if storing the level fails.
  clearAllLive();
}

void GuiManager::selectLevel(int levelNumber) {
  try {
    vk::prefs::set("levelNumber", levelNumber);
    show(LevelPanel, false);
    show(loadPanel, true);
    // Started before the advert call, so an exception from the adverts cannot stop the load.
    startRoutine(loadScene());
    Ads_Manager::showFullScreenAdverts();
  } catch (...) {
  }
}

// Leaves Guns and the canvas mode alone; selectTrain has already changed both before it calls
// this.
void GuiManager::openLevelPanel() {
  try {
    show(TrainPanel, false);
    show(LevelPanel, true);
  } catch (...) {
  }
}

void GuiManager::closeLevelPanel() {
  try {
    show(LevelPanel, false);
    show(TrainPanel, true);
    // Undoes what selectTrain did on the way in, so the gun is visible again behind the panel.
    show(Guns, true);
    canvass->renderMode = vk::RenderMode::ScreenSpaceCamera;
  } catch (...) {
  }
}

// ---------------------------------------------------------------- guns and coins

int GuiManager::_price() const { return kPrices.at(size_t(currentTrain)); }

void GuiManager::showPrice() {
  try {
    // _price throws for an index outside the price table, and the label then keeps its previous
    // text.
    Text1->text = std::to_string(_price());
  } catch (...) {
  }
}

// Redraws everything that depends on currentTrain: the gun, its card, the price and the buttons.
// Call it after changing currentTrain or the ownership of the gun on show.
void GuiManager::currentTrainStatus() {
  try {
    // Hiding every gun first means the one shown before need not be remembered.
    for (const vk::ObjRef& gun : Train) show(gun, false);
    show(Train.at(size_t(currentTrain)), true);
    for (const vk::ObjRef& card : TrainSpecs) show(card, false);
    show(TrainSpecs.at(size_t(currentTrain)), true);
    // showPrice catches its own errors, so a gun without a price still gets the right buttons
    // below.
    showPrice();
    // Only a stored 1 counts as owned. The select button and the two purchase buttons are always
    // set to opposite states.
    bool owned = vk::prefs::get(gunKey(currentTrain)) == 1;
    show(selectBtn, owned);
    show(purchaseBtn, !owned);
    show(purchaseBtnAd, !owned);
  } catch (...) {
  }
}

void GuiManager::nextTrain() {
  int guns = int(Train.size());
  // Wraps from the last gun to the first: with six guns, 4 goes to 5 and 5 goes to 0. An empty
  // list gives 0.
  currentTrain = currentTrain < guns - 1 ? currentTrain + 1 : 0;
  try {
    currentTrainStatus();
  } catch (...) {
  }
}

void GuiManager::previousTrain() {
  int guns = int(Train.size());
  // The reverse wrap: with six guns, 0 goes to 5.
  currentTrain = currentTrain <= 0 ? guns - 1 : currentTrain - 1;
  try {
    currentTrainStatus();
  } catch (...) {
  }
}

void GuiManager::purchaseTrain() {
  try {
    int32_t coins = vk::prefs::get("coin_collect");
    // Throws for a gun without a price, before any coins are taken.
    int price = _price();
    if (coins < price) {
      show(purchaseWarning, true);
      // The method is given by name, the same string describe registers, so a rename has to change
      // both.
      invoke("closePurchaseWarning", 2);
      return;
    }
    // Coins are at least the price here, so the result is not negative: 2500 coins less 2000
    // leaves 500, and exactly 2000 leaves 0.
    int32_t left = vk::saturatingAdd(coins, -int64_t(price));
    vk::prefs::set("coin_collect", left);
    coin_collect->text = std::to_string(left);
    vk::prefs::set(gunKey(currentTrain), 1);
    // Sets the three buttons directly, to the state currentTrainStatus would give an owned gun.
    show(selectBtn, true);
    show(purchaseBtn, false);
    show(purchaseBtnAd, false);
  } catch (...) {
  }
}

void GuiManager::closePurchaseWarning() {
  try {
    show(purchaseWarning, false);
  } catch (...) {
  }
}

void GuiManager::purchaseGunByAd() {
  if (!vk::networkReachable()) return;
  // Raised before the advert is requested, so payFirstReward finds it however soon the reward
  // comes. It stays up until a reward is paid or clearRewardFlags lowers it.
  purchaseGunAd = true;
  if (adsLive()) Ads_Manager::Instance->rewardedVideoCall();
}

void GuiManager::unlockGunByAd() {
  // Lowered here as well as in payFirstReward, since this method is also registered and can be
  // called by itself.
  purchaseGunAd = false;
  vk::prefs::set(gunKey(currentTrain), 1);  // the gun shown when the reward arrives
  show(selectBtn, true);
  show(purchaseBtn, false);
  show(purchaseBtnAd, false);
}

void GuiManager::selectTrain() {
  try {
    // Stores the index counted from 0, unlike the ownership keys: the gun at index 2 is stored as
    // 2 but owned under "Player3".
    vk::prefs::set("CurrentPlayer", currentTrain);
    show(Guns, false);
    canvass->renderMode = vk::RenderMode::ScreenSpaceOverlay;
    openLevelPanel();
    if (adsLive()) Ads_Manager::Instance->ShowSmallAdmobBanner();
  } catch (...) {
  }
}

// ---------------------------------------------------------------- store offers and rewards

void GuiManager::freeCashPressed() {
  if (!vk::networkReachable()) return;
  freeCashBool = true;
  if (adsLive()) Ads_Manager::Instance->rewardedVideoCall();
}

void GuiManager::openStore(bool isOpen) { show(storePanel, isOpen); }

void GuiManager::storeOfferClick(int index) {
  if (!vk::networkReachable()) return;
  // Each offer only raises its flag here; the payout waits for payFirstReward. An index other than
  // 1 to 3 returns before any advert is requested.
  switch (index) {
    case 1:
      freeCashBool = true;
      break;
    case 2:
      gunAd = true;
      break;
    case 3:
      // At two adverts the offer has paid out: the advert still runs, but pays nothing.
      if (vk::prefs::get("GunAdCount") != 2) allGunsAd = true;
      break;
    default:
      return;
  }
  if (adsLive()) Ads_Manager::Instance->rewardedVideoCall();
}

void GuiManager::rewardFreeCash() {
  freeCashBool = false;
  // Adds 500, so 1200 becomes 1700; a balance near the top of the range stops there and does not
  // wrap to a negative one.
  int32_t coins = vk::saturatingAdd(vk::prefs::get("coin_collect"), 500);
  vk::prefs::set("coin_collect", coins);
  coin_collect->text = std::to_string(coins);
}

// Grants the guns at indexes 1 and 2. Only the stored keys change; the buttons follow at the next
// currentTrainStatus.
void GuiManager::gunAdReward() {
  vk::prefs::set("Player2", 1);
  vk::prefs::set("Player3", 1);
}

// Takes two rewarded adverts, counted in the preferences. The first moves the count from 0 to 1
// and updates only the label; the second makes it 2 and unlocks the guns. A call with the count
// already at 2 skips the counting and writes the same ownership keys again.
void GuiManager::allGunsByAdReward() {
  adCount = vk::prefs::get("GunAdCount");
  if (adCount <= 1) {
    adCount = adCount + 1;
    gunAdCountTxt->text = std::to_string(adCount);
    vk::prefs::set("GunAdCount", adCount);
  }
  if (adCount == 2) {
    // Covers as many guns as Train holds, including those beyond the price table, which coins
    // cannot buy.
    for (int i = 0; i < int(Train.size()); ++i) vk::prefs::set(gunKey(i), 1);
    currentTrainStatus();
  }
}

// ---------------------------------------------------------------- registration
void GuiManager::describe(vk::ClassBuilder<GuiManager>& c) {
  // Each string repeats its member's name exactly, odd spellings included, so a renamed member
  // needs its string considered too.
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
      .privateField("currentLoop", &GuiManager::currentLoop)
      .privateField("sync", &GuiManager::sync)
      .field("storePanel", &GuiManager::storePanel)
      .field("gunAdCountTxt", &GuiManager::gunAdCountTxt)
      .field("gunAd", &GuiManager::gunAd)
      .field("allGunsAd", &GuiManager::allGunsAd)
      .field("adCount", &GuiManager::adCount)
      .field("rateUsLink", &GuiManager::rateUsLink)
      .field("privacyLink", &GuiManager::privacyLink)
      .field("moreGamesLink", &GuiManager::moreGamesLink)
      .staticInstance(&GuiManager::instance);
  // Lists the methods that can be reached by name. Helpers such as setSound, showPage and
  // payFirstReward are not among them and are called directly from C++.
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
