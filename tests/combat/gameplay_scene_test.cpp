// The combat pieces of the gameplay scene as the scene file wires them: auto-fire and the detector
// on the player, soldiers whose guns find their cover switches, the captain's shared follower
// array, tagged props on layer 24, the climb trigger and the spinning pickup; ten seconds of play
// raise no error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "combat/AutoShoot.h"
#include "combat/Detector.h"
#include "combat/DetectorTag.h"
#include "combat/SquadMemberSetter.h"
#include "flow/GameManager.h"
#include "platform/engine/engine_core.h"
#include "platform/fps_kit/fps_player.h"
#include "platform/physics/physics.h"
#include "platform/tactical_ai/soldier_gun.h"
#include "platform/tactical_ai/squad.h"
#include "platform/services.h"

namespace {

struct GameplaySceneCombat : ::testing::Test {
  GameplaySceneCombat() : engine(options()) { vk::installServices(engine); }
  static vk::EngineOptions options() {
    vk::EngineOptions o;
    o.sceneDirs = {VARNOK_ASSETS "/scenes"};
    o.seed = 2;  // four enemies: the first soldier is among them
    o.dt = 0.05;
    return o;
  }
  vk::GameObject& obj(std::string_view path) {
    vk::GameObject* o = nullptr;
    engine.forEachObject([&](vk::GameObject& g) { if (!o && g.path() == path) o = &g; });
    if (!o) throw std::runtime_error("no object " + std::string(path));
    return *o;
  }
  void seconds(double s) { for (int i = 0; i < int(s / 0.05 + 0.5); ++i) engine.runFrame(); }
  vk::Engine engine;
};

TEST_F(GameplaySceneCombat, ThePiecesAreWiredAndPlayRaisesNoError) {
  ASSERT_EQ(engine.startScene("GamePlay"), "");
  seconds(0.1);
  vk::GameObject& player = obj("FPS Player");
  auto& shoot = player.getComponent<AutoShoot>();
  auto& look = player.getComponent<Detector>();
  EXPECT_EQ(shoot.mainCamTransform.object(), obj("FPS Player/FPS Camera").ref());
  EXPECT_EQ(look.mainCamTransform.object(), obj("FPS Player/FPS Camera").ref());
  EXPECT_TRUE(look.layerMask & (1u << 24));
  ASSERT_TRUE(obj("Enemies/Enemy 4").activeInHierarchy());
  EXPECT_TRUE(obj("Enemies/Enemy 4").getComponent<vk::SoldierGun>().hasCoverState());
  auto& captain = obj("Enemies/Enemy 4").getComponent<vk::SquadCaptain>();
  EXPECT_TRUE(captain.followers.sharedWith(obj("Enemies/Enemy 4").getComponent<SquadMemberSetter>().squadMembers));
  ASSERT_EQ(captain.followers.size(), 1u);
  EXPECT_EQ((*captain.followers.items)[0].get(), obj("Enemies/Enemy 5").findComponent<vk::FormationFollower>());
  for (const char* prop : {"Props/Radio", "Props/Supply Drop"}) {
    EXPECT_EQ(obj(prop).layer(), 24) << prop;
    EXPECT_TRUE(obj(prop).findComponent<DetectorTag>()) << prop;
  }
  vk::Quat spin = obj("Props/Health Pickup").transform().localRotation;
  seconds(10);
  EXPECT_FALSE(obj("Props/Health Pickup").transform().localRotation == spin);
  for (auto& l : engine.trace().lines()) EXPECT_NE(l.text.rfind("error", 0), 0u) << l.text;
}

TEST_F(GameplaySceneCombat, ThePlayerEnteringTheClimbTriggerSwitchesTheLedgeOn) {
  ASSERT_EQ(engine.startScene("GamePlay"), "");
  seconds(0.5);
  auto& ledge = obj("Props/Ledge").getComponent<vk::BoxCollider>();
  EXPECT_FALSE(ledge.enabled());
  obj("FPS Player").transform().setPosition({-14, 0, -4});
  seconds(0.2);
  EXPECT_TRUE(ledge.enabled());
}

}  // namespace
