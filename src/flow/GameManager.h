// The gameplay controller: runs one level from spawn to completion or failure, with pause,
// resume, restart, next level, home and the two rewarded offers (skip, double coins).
#pragma once

#include <vector>

#include "platform/engine/engine.h"
#include "platform/ui/ui.h"

class GameManager : public vk::Component {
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
  void loadRestartLevel();
  void callMain();
  void startPlayer();

  static void describe(vk::ClassBuilder<GameManager>& c);

 private:
  int currentPosition = 0;
};
