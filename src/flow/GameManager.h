// The gameplay controller: runs one level from spawn to completion or failure, with pause,
// resume, restart, next level, home and the two rewarded offers (skip, double coins).
//
// It keeps no phase of its own: what the panels show is the level's state, and no handler tests
// it. `totalEnemies` and `instance` are class-level and outlive the scene; every start sets them
// again. Only the count reaching exactly 0 schedules the completion, so reports past 0 never do.
#pragma once

#include <vector>

#include "ads/RewardScreen.h"
#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

class GameManager : public RewardScreen {
 public:
  vk::ObjRef completeSound;
  vk::ObjRef levelCompleteMenu;
  vk::ObjRef levelFailMenu;
  vk::ObjRef loadingPanel;
  vk::ObjRef pauseMenu;
  vk::ObjRef FPSPlayer;  // replaced at start by the object named "FPS Player"
  vk::ObjRef UICanvas;   // replaced at start by the object named "UI Canvas"
  vk::ObjRef FPSCamera;
  vk::ObjRef FPSWeapons;
  vk::ObjRef Cf2Canvas;
  vk::ObjRef pausebtn;
  std::vector<vk::TransformRef> lvlPosition;  // spawn points
  std::vector<vk::ObjRef> enemies;            // activation order; all inactive in the scene
  static inline vk::Ref<GameManager> instance;
  static inline int totalEnemies = 0;  // activated enemies not yet reported dead
  bool skipLevelBool = false;
  bool doubleCashGame = false;
  vk::Ref<vk::Text> complete2xTxt;

  void onCreate();
  void onStart();
  void spawnEnemies();
  void loadLevel();
  void subStart();
  void callComplete();
  void turnoffControls();
  void CoompleteAnim();
  void CallFail();
  void late_time();
  void OnPauseClick();
  void OnResumeClick();
  void OnRestartClick();
  void OnNextClick();
  void OnHomeClick();
  void OnSkipLevelClick();
  void On2XClick();
  void rewardSkipLevel();
  void reward2X();
  void payFirstReward() override;  // skipLevelBool, then doubleCashGame
  void clearRewardFlags() override;
  void loadRestartLevel();
  void callMain();
  void startPlayer();

  static void describe(vk::ClassBuilder<GameManager>& c);

 private:
  int currentPosition = 0;
};
