// The small triggers: Rotation's spin on the scaled frame time and its time-scale reset, the climb
// trigger that only ever switches its collider on, and the squad setter's shared array.
#include <cmath>
#include <string>

#include "combat/EdgeClimbTriggerActivate.h"
#include "combat/Rotation.h"
#include "combat/SquadMemberSetter.h"
#include "combat_fixture.h"
#include "platform/physics/physics.h"
#include "platform/tactical_ai/soldier.h"
#include "platform/tactical_ai/squad.h"

namespace {

TEST_F(CombatTest, RotationTurnsAboutItsOwnUpAxisOnScaledTime) {
  struct Case {
    int speed;
    float scale;
    float yawAfterOneSecond;
  };
  for (Case c : {Case{20, 1, 20}, Case{-20, 1, -20}, Case{90, 0.5f, 45}, Case{20, 0, 0}}) {
    restart();
    // Tilted 30 degrees about x: its own up axis is not the world's.
    load(R"({"name": "Spin", "objects": [{"name": "Pickup", "rotation": [30, 0, 0],
              "components": [{"type": "Rotation", "_rotationSpeed": )" +
         std::to_string(c.speed) + "}]}]}");
    frames(1);  // start: the time scale goes to 1
    vk::setTimeScale(c.scale);
    vk::Quat before = obj("Pickup").transform().localRotation;
    frames(20);  // one second of real time
    vk::Quat expect = vk::normalize(before * vk::fromEuler({0, c.yawAfterOneSecond, 0}));
    vk::Quat got = obj("Pickup").transform().localRotation;
    float d = expect.w * got.w + expect.x * got.x + expect.y * got.y + expect.z * got.z;
    EXPECT_NEAR(std::abs(d), 1, 1e-5) << "speed " << c.speed << " scale " << c.scale;
  }
}

TEST_F(CombatTest, RotationUnpausesASceneEnteredWhilePaused) {
  vk::setTimeScale(0);
  load(R"({"name": "Spin", "objects": [{"name": "Pickup", "components": [{"type": "Rotation"}]}]})");
  frames(1);
  EXPECT_FLOAT_EQ(vk::timeScale(), 1);
}

const char* kClimb = R"({"name": "Climb", "objects": [
  {"name": "Ledge", "position": [0, 3, 0], "components": [{"type": "BoxCollider", "enabled": false}]},
  {"name": "Trigger", "position": [0, 1, 0], "components": [{"type": "BoxCollider", "size": [2, 2, 2], "isTrigger": true},
      {"type": "EdgeClimbTriggerActivate", "triggerToActivate": "Ledge"}]},
  {"name": "Climber", "position": [10, 1, 0], "components": [{"type": "Rigidbody", "bodyType": "kinematic"},
      {"type": "SphereCollider", "radius": 0.3}]}]})";

TEST_F(CombatTest, TheClimbTriggerSwitchesItsColliderOnAndNeverOff) {
  load(kClimb);
  auto& ledge = on<vk::BoxCollider>("Ledge");
  vk::Transform& climber = obj("Climber").transform();
  frames(2);
  EXPECT_FALSE(ledge.enabled());
  climber.setPosition({0, 1, 0});
  frames(2);
  EXPECT_TRUE(ledge.enabled());
  climber.setPosition({10, 1, 0});  // leaving changes nothing
  frames(2);
  EXPECT_TRUE(ledge.enabled());
  ledge.setEnabled(false);  // something else switched it off; the next entry switches it on again
  climber.setPosition({0, 1, 0});
  frames(2);
  EXPECT_TRUE(ledge.enabled());
}

std::string squadScene(const std::string& members) {
  return R"({"name": "Squad", "objects": [
    {"name": "Captain", "position": [0, 0, 0], "components": [{"type": "Soldier"}, {"type": "SquadCaptain", "spacing": 2},
        {"type": "SquadMemberSetter", "captain": "Captain", "squadMembers": )" +
         members + R"(}]},
    {"name": "A", "position": [5, 0, 5], "components": [{"type": "Soldier"}, {"type": "FormationFollower"}]},
    {"name": "B", "position": [-5, 0, 5], "components": [{"type": "Soldier"}, {"type": "FormationFollower"}]}]})";
}

TEST_F(CombatTest, TheCaptainGetsTheSettersOwnArrayAndOrdersItsFollowers) {
  load(squadScene(R"(["A"])"));
  auto& captain = on<vk::SquadCaptain>("Captain");
  auto& setter = on<SquadMemberSetter>("Captain");
  ASSERT_TRUE(captain.followers.sharedWith(setter.squadMembers)) << "the same array, not a copy";
  frames(1);
  EXPECT_GT(on<vk::FormationFollower>("A").ordersTaken, 0);
  EXPECT_EQ(on<vk::FormationFollower>("B").ordersTaken, 0) << "nothing is set on soldiers outside the list";
  ASSERT_TRUE(on<vk::Soldier>("A").orderedPoint.has_value());
  EXPECT_NEAR(vk::distance(*on<vk::Soldier>("A").orderedPoint, captain.slotFor(0)), 0, 1e-4);

  setter.squadMembers.items->push_back(&on<vk::FormationFollower>("B"));  // a change to the shared array
  frames(1);
  EXPECT_GT(on<vk::FormationFollower>("B").ordersTaken, 0);
  frames(100);  // five seconds: the follower walks to its slot
  EXPECT_LT(vk::distance(obj("A").transform().position(), captain.slotFor(0)), 0.5f);
}

TEST_F(CombatTest, AnEmptyListLeavesTheCaptainWithoutFollowers) {
  load(squadScene("[]"));
  frames(2);
  EXPECT_EQ(on<vk::SquadCaptain>("Captain").followers.size(), 0u);
  EXPECT_EQ(on<vk::FormationFollower>("A").ordersTaken, 0);
}

}  // namespace
