#include "flow/GameManager.h"

// Stand-in bodies until the gameplay controller lands.
void GameManager::onCreate() { instance = this; }
void GameManager::onStart() {}
void GameManager::spawnEnemies() {}
void GameManager::loadLevel() {}
void GameManager::subStart() {}
void GameManager::callComplete() {}
void GameManager::turnoffControls() {}
void GameManager::CoompleteAnim() {}
void GameManager::CallFail() {}
void GameManager::late_time() {}
void GameManager::OnPauseClick() {}
void GameManager::OnResumeClick() {}
void GameManager::OnRestartClick() {}
void GameManager::OnNextClick() {}
void GameManager::OnHomeClick() {}
void GameManager::OnSkipLevelClick() {}
void GameManager::On2XClick() {}
void GameManager::rewardSkipLevel() {}
void GameManager::reward2X() {}
void GameManager::loadRestartLevel() {}
void GameManager::callMain() {}
void GameManager::startPlayer() {}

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
}

VK_REGISTER_COMPONENT(GameManager)
