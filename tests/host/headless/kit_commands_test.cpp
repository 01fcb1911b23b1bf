// The kit's driver commands in-process over the real gameplay scene: aiming holds the camera on
// an enemy, and bad arguments are script errors (exit 2) that name the problem.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "app/game_names.h"
#include "flow/GameManager.h"
#include "host/headless/driver.h"
#include "platform/fps_kit/enemy.h"
#include "platform/fps_kit/fps_player.h"
#include "support/stream_capture.h"

namespace {

// Runs the kit's commands in-process through Driver::run, so that a test can look at live game
// objects after the script ends. The options load the gameplay scene with seed 2. One test
// measures the camera against an enemy; the others capture std::cerr and expect status 2 with a
// message that names the problem.
vk::DriverOptions gameplay() {
  vk::DriverOptions o;
  o.names = vk::varnokNames();
  o.engine.sceneDirs = {VARNOK_ASSETS "/scenes"};
  o.engine.seed = 2;  // four enemies
  o.startScene = "GamePlay";
  o.tracePath = "/dev/null";
  return o;
}

TEST(KitCommands, AimHoldsTheCameraOnTheEnemyWhileItLives) {
  vk::Driver d(gameplay());
  std::istringstream script("wait 0.5\naim 2\nframes 30\n");
  ASSERT_EQ(d.run(script, "aim"), 0);
  // The driver is still in scope, so the scene and its static instances outlive the script and can
  // be read here.
  vk::Transform& cam = vk::FpsPlayer::instance->cameraObject->transform();
  vk::EnemyCharacter& enemy = GameManager::instance->enemies[2]->getComponent<vk::EnemyCharacter>();
  // The line of sight goes to a point 1.2 units above the enemy's origin, not to the origin
  // itself.
  vk::Vec3 to = vk::normalize(enemy.transform().position() + vk::Vec3{0, 1.2f, 0} - cam.position());
  // Both vectors have length 1, so a dot product above 0.9999 means less than about 0.8 degrees
  // apart.
  EXPECT_GT(vk::dot(cam.forward(), to), 0.9999f);
}

TEST(KitCommands, BadArgumentsAreScriptErrors) {
  struct Case {
    const char* line;
    const char* message;
  };
  // Index 5 is the first one past a list of 5 entries, whose last index is 4.
  const Case cases[] = {
      {"kill 5", "beyond GameManager.enemies (5 entries)"},
      {"kill -1", "enemy index >= 0"},
      {"kill", "usage: kill INDEX"},
      {"kill-all 3", "usage: kill-all"},
      {"aim x", "enemy index >= 0"},
      {"die now", "usage: die"},
  };
  for (const Case& c : cases) {
    vk::Driver d(gameplay());
    std::istringstream script(std::string("frames 1\n") + c.line + "\n");
    vktest::StreamCapture capture(std::cerr);
    int rc = d.run(script, "bad");
    std::string err = capture.text();
    EXPECT_EQ(rc, 2) << c.line;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.line << ": " << err;
  }
}

TEST(KitCommands, KillWithoutALevelControllerIsAScriptError) {
  vk::DriverOptions o = gameplay();
  // The Boot scene has no live GameManager, so there is no enemy list to look in.
  o.startScene = "Boot";
  vk::Driver d(o);
  std::istringstream script("frames 1\nkill 0\n");
  vktest::StreamCapture err(std::cerr);
  EXPECT_EQ(d.run(script, "nolevel"), 2);
  EXPECT_NE(err.text().find("no live GameManager"), std::string::npos);
}

}  // namespace
