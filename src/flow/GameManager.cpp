/*
 * A level starts by advancing the stored spawn index, activating enemies and placing the player.
 * Kill reports then count totalEnemies down until timers bring up the completion panel, while a
 * failure report shows its own panel at once. Buttons switch panels and schedule scene loads by
 * method name. Rewarded offers only set a flag before asking for a video, and payFirstReward later
 * turns that flag into a payout. Coins, level number and spawn index live in the preferences, so
 * they carry over between scenes.
 */
#include "flow/GameManager.h"

#include <string>

#include "ads/Ads_Manager.h"
#include "flow/ANALYTICS.h"
#include "platform/fps_kit/weapon_sway.h"

// The steps of every handler follow the level's timeline; the catch-alls sit exactly where a
// failing step may end a handler silently. Handlers without one let the failure escape (the engine
// drops it), so a missing completion panel leaves the 500 coins unpaid.

void GameManager::onCreate() {
  instance = this;
  enlist(Rank::Gameplay, this);
}

void GameManager::onStart() {
  try {
    // This lookup has to come before loadLevel, which places and activates the object found here.
    FPSPlayer = vk::findObject("FPS Player");
    UICanvas = vk::findObject("UI Canvas");
    invoke("subStart", 0.1f);
    if (ANALYTICS::instance) ANALYTICS::instance->levelStartAnalytics();
    // The stored index is outside input: compared without forming a + 1, so the largest int
    // cannot overflow, and a negative one counts as lying beyond the list.
    int a = vk::prefs::get("LevelPosition", 0);
    // The signed size lets an empty list work in the test below: n - 1 is -1, so the index falls
    // back to 0.
    int n = int(lvlPosition.size());
    // With 5 spawn points a stored 3 becomes 4, and a stored 4 or 7 becomes 0. With nothing stored
    // the first start uses index 1. The index is saved at once, so each start moves on, a restart
    // included.
    if (a >= 0 && a < n - 1) {
      currentPosition = a + 1;
      vk::prefs::set("LevelPosition", a + 1);
    } else {
      currentPosition = 0;
      vk::prefs::set("LevelPosition", 0);
    }
    // A failure while activating enemies goes to the catch below and leaves the player unplaced.
    spawnEnemies();
    loadLevel();
  } catch (...) {
  }
}

void GameManager::spawnEnemies() {
  // The count is set before the first enemy is activated, so no report can arrive against an old
  // total. Enemies are taken from the front of the list, so its order decides who appears in small
  // levels.
  totalEnemies = vk::randomRange(1, int(enemies.size()));
  for (int i = 0; i < totalEnemies; ++i) enemies.at(size_t(i))->setActive(true);
}

void GameManager::loadLevel() {
  // at() throws when the list is empty, which ends the start before the player is touched.
  vk::Transform& spawn = *lvlPosition.at(size_t(currentPosition));
  vk::Transform& player = FPSPlayer->transform();
  player.setPosition(spawn.position());
  player.setEulerAngles(spawn.eulerAngles());
  // Activation comes last, so the player becomes active already standing at the spawn point and
  // facing its way.
  FPSPlayer->setActive(true);
}

void GameManager::subStart() {
  try {
    // Runs from a timer 0.1 s after the start; without an ads manager the banners are left alone.
    if (Ads_Manager::Instance) {
      Ads_Manager::Instance->ShowSmallAdmobBanner();
      Ads_Manager::Instance->HideLargeAdmobBanner();
    }
  } catch (...) {
  }
}

void GameManager::callComplete() {
  --totalEnemies;
  // With 3 enemies the reports give 2, 1 and 0, and the third one starts both timers: the controls
  // go after 2 s and the panel comes after 4 s.
  if (totalEnemies == 0) {
    invoke("turnoffControls", 2);
    invoke("CoompleteAnim", 4);
  }
}

void GameManager::turnoffControls() {
  Cf2Canvas->setActive(false);
  pausebtn->setActive(false);
}

void GameManager::CoompleteAnim() {
  levelCompleteMenu->setActive(true);
  FPSPlayer->setActive(false);
  FPSCamera->setActive(false);
  FPSWeapons->setActive(false);
  UICanvas->setActive(false);
  pausebtn->setActive(false);
  completeSound->setActive(true);
  invoke("late_time", 0.1f);
  // A balance of 1200 becomes 1700, and one near the top of the range stops there instead of
  // wrapping. The coins are stored before the analytics call because that call can throw.
  vk::prefs::set("coin_collect", vk::saturatingAdd(vk::prefs::get("coin_collect", 0), 500));
  if (ANALYTICS::instance) ANALYTICS::instance->levelCompleteAnalytics();
}

// Unlike completion, failure leaves the player object and the UI canvas as they are and changes no
// coins.
void GameManager::CallFail() {
  try {
    levelFailMenu->setActive(true);
    FPSCamera->setActive(false);
    FPSWeapons->setActive(false);
    invoke("late_time", 0.1f);
    if (ANALYTICS::instance) ANALYTICS::instance->levelFailAnalytics();
  } catch (...) {
  }
}

void GameManager::late_time() {
  try {
    // Reached through the 0.1 s timers of completion, failure and pause, so the panel is switched
    // on before the advert is requested.
    Ads_Manager::showFullScreenAdverts();
  } catch (...) {
  }
}

void GameManager::OnPauseClick() {
  try {
    pauseMenu->setActive(true);
    FPSPlayer->setActive(false);
    UICanvas->setActive(false);
    pausebtn->setActive(false);
    FPSCamera->setActive(false);
    // Only the sway component is switched off, and the weapons object stays active. OnResumeClick
    // must undo each of these switches, so a step added here needs its counterpart there.
    FPSWeapons->getComponent<vk::WeaponSway>().setEnabled(false);
    vk::setTimeScale(1);
    invoke("late_time", 0.1f);
  } catch (...) {
  }
  clearAllLive();  // the menu's, then this controller's: a reward arriving later pays nothing
}

void GameManager::OnResumeClick() {
  try {
    vk::setTimeScale(1);
    pauseMenu->setActive(false);
    FPSCamera->setActive(true);
    FPSPlayer->setActive(true);
    FPSWeapons->getComponent<vk::WeaponSway>().setEnabled(true);
    UICanvas->setActive(true);
    pausebtn->setActive(true);
  } catch (...) {
  }
  // Placed after the catch, so the small banner is asked for even when a panel step has failed.
  Ads_Manager::backToSmallBanner();
}

void GameManager::OnRestartClick() {
  try {
    // Delayed calls run on the game clock, so it must be running or the load scheduled below would
    // never come due.
    vk::setTimeScale(1);
    // All three menus are hidden because the handler does not know which one it was called from.
    levelCompleteMenu->setActive(false);
    levelFailMenu->setActive(false);
    pauseMenu->setActive(false);
    loadingPanel->setActive(true);
    invoke("loadRestartLevel", 3);
  } catch (...) {
  }
}

void GameManager::OnNextClick() {
  try {
    vk::setTimeScale(1);
    loadingPanel->setActive(true);
    // The level number rises before the reload, so the next level's start event carries the new
    // one: 4 becomes 5. The spawn point is not chosen here, since onStart advances it.
    vk::prefs::set("LevelPlayed", vk::saturatingAdd(vk::prefs::get("LevelPlayed", 0), 1));
    // Hides the menus and schedules the scene load, so next and restart share one path.
    OnRestartClick();
  } catch (...) {
  }
}

void GameManager::OnHomeClick() {
  try {
    vk::setTimeScale(1);
    levelCompleteMenu->setActive(false);
    levelFailMenu->setActive(false);
    pauseMenu->setActive(false);
    loadingPanel->setActive(true);
    invoke("callMain", 2);
  } catch (...) {
  }
  // Outside the try block, so the advert is requested even when a panel was missing, while the
  // scene load waits for its 2 s timer.
  Ads_Manager::showFullScreenAdverts();
}

void GameManager::OnSkipLevelClick() {
  if (!vk::networkReachable()) return;
  // The flag is set before the video is requested, so a reward that arrives during the call
  // already finds it. Offline, the return above leaves no reward pending.
  skipLevelBool = true;
  if (Ads_Manager::Instance) Ads_Manager::Instance->rewardedVideoCall();
}

void GameManager::On2XClick() {
  if (!vk::networkReachable()) return;
  doubleCashGame = true;
  if (Ads_Manager::Instance) Ads_Manager::Instance->rewardedVideoCall();
}

// A pending skip is paid before a pending doubling.
void GameManager::payFirstReward() {
  // One call pays at most one reward; with both flags set, the doubling waits for the next call.
  // Each flag is cleared before its payout, so a payout that throws cannot be repeated by a later
  // reward.
  if (skipLevelBool) {
    skipLevelBool = false;
    rewardSkipLevel();
  } else if (doubleCashGame) {
    doubleCashGame = false;
    reward2X();
  }
}

void GameManager::clearRewardFlags() {
  doubleCashGame = false;
  skipLevelBool = false;
}

void GameManager::rewardSkipLevel() {
  OnNextClick();
  // OnNextClick has already raised the level number, so skipping with 4 stored reports
  // "LevelSkip5".
  if (ANALYTICS::instance) ANALYTICS::instance->OnSkipLevel_Analytics();
}

void GameManager::reward2X() {
  // The factor applies to the whole stored balance, so 1700 becomes 3400; saturation keeps a large
  // balance from overflowing.
  int32_t doubled = vk::saturatingMul(vk::prefs::get("coin_collect", 0), 2);
  vk::prefs::set("coin_collect", doubled);
  // Written after the balance is stored, so a failure at the label does not lose the coins.
  complete2xTxt->text = std::to_string(doubled);
  if (ANALYTICS::instance) ANALYTICS::instance->doubleCoins_Analytics();
}

void GameManager::loadRestartLevel() { vk::loadSceneAsync("Gameplay"); }

void GameManager::callMain() { vk::loadSceneAsync("MainMenu"); }

void GameManager::startPlayer() {
  try {
    vk::setTimeScale(1);
  } catch (...) {
  }
}

void GameManager::describe(vk::ClassBuilder<GameManager>& c) {
  c.field("completeSound", &GameManager::completeSound)
      .field("levelCompleteMenu", &GameManager::levelCompleteMenu)
      .field("levelFailMenu", &GameManager::levelFailMenu)
      .field("loadingPanel", &GameManager::loadingPanel)
      .field("pauseMenu", &GameManager::pauseMenu)
      .field("FPSPlayer", &GameManager::FPSPlayer)
      .field("UICanvas", &GameManager::UICanvas)
      .field("FPSCamera", &GameManager::FPSCamera)
      .field("FPSWeapons", &GameManager::FPSWeapons)
      .field("Cf2Canvas", &GameManager::Cf2Canvas)
      .field("pausebtn", &GameManager::pausebtn)
      .field("lvlPosition", &GameManager::lvlPosition)
      .field("enemies", &GameManager::enemies)
      .staticField("instance", &GameManager::instance)
      .field("currentPosition", &GameManager::currentPosition)
      .staticField("totalEnemies", &GameManager::totalEnemies)
      .field("skipLevelBool", &GameManager::skipLevelBool)
      .field("doubleCashGame", &GameManager::doubleCashGame)
      .field("complete2xTxt", &GameManager::complete2xTxt)
      .staticInstance(&GameManager::instance);
  // The names given to invoke, such as "subStart", "late_time" and "callMain", must match entries
  // in this list. The two reward overrides are absent because they are reached through the base
  // class.
  c.method("spawnEnemies", &GameManager::spawnEnemies)
      .method("loadLevel", &GameManager::loadLevel)
      .method("subStart", &GameManager::subStart)
      .method("callComplete", &GameManager::callComplete)
      .method("turnoffControls", &GameManager::turnoffControls)
      .method("CoompleteAnim", &GameManager::CoompleteAnim)
      .method("CallFail", &GameManager::CallFail)
      .method("late_time", &GameManager::late_time)
      .method("OnPauseClick", &GameManager::OnPauseClick)
      .method("OnResumeClick", &GameManager::OnResumeClick)
      .method("OnRestartClick", &GameManager::OnRestartClick)
      .method("OnNextClick", &GameManager::OnNextClick)
      .method("OnHomeClick", &GameManager::OnHomeClick)
      .method("OnSkipLevelClick", &GameManager::OnSkipLevelClick)
      .method("On2XClick", &GameManager::On2XClick)
      .method("rewardSkipLevel", &GameManager::rewardSkipLevel)
      .method("reward2X", &GameManager::reward2X)
      .method("loadRestartLevel", &GameManager::loadRestartLevel)
      .method("callMain", &GameManager::callMain)
      .method("startPlayer", &GameManager::startPlayer);
  c.note("Runs one level: spawn rotation, random enemy count, kill reports, completion, failure,")
      .note("pause, restart, next, home and the skip and double-coins offers.");
}

VK_REGISTER_COMPONENT(GameManager)
