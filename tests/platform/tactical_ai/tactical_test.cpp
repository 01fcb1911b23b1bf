// The tactical kit: soldiers steering by a replaceable key position, engaging a player in sight,
// dying once through their hit boxes, and the animator's named booleans.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/fps_kit/enemy.h"
#include "platform/fps_kit/fps_player.h"
#include "platform/tactical_ai/animator.h"
#include "platform/tactical_ai/hit_box.h"
#include "platform/tactical_ai/soldier.h"
#include "support/scene_fixture.h"

namespace {

// The count outlives each test and each scene, so the TacticalTest constructor sets it back to
// zero.
int& deaths() {
  static int n = 0;
  return n;
}

class DeathCounter : public vk::Component {
 public:
  void count() { ++deaths(); }
  // Registers the method under the name that the scene's onDeath entry uses to reach it.
  static void describe(vk::ClassBuilder<DeathCounter>& c) { c.method("count", &DeathCounter::count); }
};
VK_REGISTER_COMPONENT(DeathCounter)

struct TacticalTest : vktest::SceneTest {
  TacticalTest() : SceneTest(vktest::engineOptions(0.05, 5)) { deaths() = 0; }
  // A soldier at the origin facing +z with hit boxes on a body child; two spots; a player far
  // behind it (out of its field of view) unless `playerAhead`.
  void load(bool playerAhead) {
    // The soldier stands at the origin, so the player's z of 12 or -12 puts it ahead or behind.
    // The player's 1e9 hit points keep it from dying during a test. "Loose" has a hit box that
    // names no soldier, and "Dead" starts inactive so that a test can see the death switch it on.
    std::string text = R"({"name": "Tactical", "objects": [
      {"name": "Counter", "components": [{"type": "DeathCounter"}]},
      {"name": "Player", "position": [0, 0, )" +
                       std::string(playerAhead ? "12" : "-12") + R"(], "components": [
          {"type": "FpsPlayer", "hitPoints": 1e9, "maxHitPoints": 1e9}]},
      {"name": "Here", "position": [4, 0, 0], "rotation": [0, 90, 0]},
      {"name": "There", "position": [-4, 0, 3]},
      {"name": "S", "components": [{"type": "Soldier", "keyPosition": "Here", "moveSpeed": 2, "sightMask": 0,
            "deadReplacement": "Dead", "onDeath": [{"object": "Counter", "method": "count"}]},
          {"type": "Animator"}],
       "children": [{"name": "Body", "children": [
          {"name": "Head", "position": [0, 1.7, 0], "components": [{"type": "HitBox", "soldier": "S", "multiplier": 3},
              {"type": "BoxCollider", "size": [0.3, 0.3, 0.3]}]},
          {"name": "Loose", "components": [{"type": "HitBox"}]}]}]},
      {"name": "Dead", "active": false}]})";
    SceneTest::load(text, "tactical.json");
  }
};

TEST_F(TacticalTest, ASoldierWalksToItsKeyPositionHoldsItAndFollowsAReplacement) {
  load(false);
  auto& s = obj("S").getComponent<vk::Soldier>();
  // At 2 units a second it has covered at most 1 of the 4 units, so it must still be on its way.
  seconds(0.5);
  EXPECT_EQ(s.state, vk::SoldierState::Moving);
  seconds(3);  // 4 units at 2 a second
  EXPECT_EQ(s.state, vk::SoldierState::Holding);
  EXPECT_LT(vk::distance(s.transform().position(), {4, 0, 0}), 0.31f);
  EXPECT_NEAR(s.transform().eulerAngles().y, 90, 1) << "it takes the key position's facing";

  s.setKeyPosition(vk::TransformRef(obj("There").ref()));
  // From (4, 0, 0) to (-4, 0, 3) is about 8.5 units, or 4.3 s at this speed; the rest is slack for
  // turning and stopping.
  seconds(6);
  EXPECT_LT(vk::distance(s.transform().position(), {-4, 0, 3}), 0.31f);
  s.setKeyPosition({});  // no key position and no orders: it stays where it is
  vk::Vec3 at = s.transform().position();
  seconds(1);
  EXPECT_EQ(s.state, vk::SoldierState::Holding);
  EXPECT_LT(vk::distance(s.transform().position(), at), 1e-4f);
}

TEST_F(TacticalTest, ASoldierThatSeesThePlayerStopsAndFacesIt) {
  load(true);
  auto& s = obj("S").getComponent<vk::Soldier>();
  // Equal x and z offsets put the player 45 degrees from +z, which is the yaw expected below. The
  // key position is still set, so a soldier that ignored the player could walk up to 2 units in
  // this second, well past the 0.2 allowed.
  obj("Player").transform().setPosition({6, 0, 6});
  seconds(1);
  EXPECT_EQ(s.state, vk::SoldierState::Engaging);
  EXPECT_NEAR(s.transform().eulerAngles().y, 45, 1);
  EXPECT_LT(vk::distance(s.transform().position(), {0, 0, 0}), 0.2f) << "engaging, it does not walk on";
}

TEST_F(TacticalTest, HitBoxesPassScaledHitsAndTheDeathFiresOnce) {
  load(false);
  auto& s = obj("S").getComponent<vk::Soldier>();
  vk::GameObject& head = obj("S/Body/Head");
  EXPECT_TRUE(vk::dealDamage(head, 10)) << "a player's shot reaches the soldier through its hit box";
  // The head multiplies by 3, so a hit of 10 costs 30 of the 100 hit points.
  EXPECT_FLOAT_EQ(s.hitPoints, 70);
  EXPECT_FALSE(obj("S/Body/Loose").getComponent<vk::HitBox>().applyDamage(1000)) << "no soldier: nothing taken";
  EXPECT_FLOAT_EQ(s.hitPoints, 70);
  // 30 x 3 = 90 is more than the 70 left, so this hit kills, and it still reports that damage was
  // taken.
  EXPECT_TRUE(head.getComponent<vk::HitBox>().applyDamage(30));
  EXPECT_EQ(deaths(), 1);
  EXPECT_TRUE(s.dead);
  // Death switches the soldier's object off rather than destroying it, which is why `s` can still
  // be used below.
  EXPECT_FALSE(obj("S").activeSelf());
  EXPECT_TRUE(obj("Dead").activeSelf());
  // Neither a kill nor more damage may run onDeath again once the soldier is dead.
  s.kill();
  EXPECT_FALSE(s.applyDamage(50));
  EXPECT_EQ(deaths(), 1);
}

TEST_F(TacticalTest, TheAnimatorKeepsNamedBooleansAndCountsRealChanges) {
  load(false);
  auto& a = obj("S").getComponent<vk::Animator>();
  EXPECT_FALSE(a.getBool("Cover"));
  a.setBool("Cover", true);
  a.setBool("Cover", true);
  a.setBool("Run", false);
  EXPECT_TRUE(a.getBool("Cover"));
  EXPECT_FALSE(a.getBool("Run"));
  // Only the first setBool counts: the second repeats the same value, and "Run" set to false
  // equals what an unset name reads as. "Run" is stored all the same, hence two parameters.
  EXPECT_EQ(a.changes, 1);
  EXPECT_EQ(a.parameters.size(), 2u);
  EXPECT_EQ(&a.bodyTransform(), &obj("S").transform()) << "no body named: its own object";
}

}  // namespace
