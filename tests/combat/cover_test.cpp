// Cover cycling and the tactical gun's cover wait: phase lengths and first steps on fixed seeds,
// the switches that do nothing, and the gun that begins a cycle ducked, holds the whole cover
// time from its test and then goes on as if it had not waited.
#include <string>
#include <vector>

#include "combat/DynamicCoverSwitch.h"
#include "combat_fixture.h"
#include "platform/fps_kit/fps_player.h"
#include "platform/tactical_ai/animator.h"
#include "platform/tactical_ai/soldier.h"
#include "platform/tactical_ai/soldier_gun.h"

namespace {

// A player at the origin and a soldier 10 ahead facing it. `switchOn` says where the cover switch
// sits ("body": the body child that the animator names; "soldier": the soldier's own object;
// "": nowhere). `keyPosition` optionally starts the soldier on a cover spot.
std::string scene(bool animation, bool location, const std::string& switchOn = "body", bool onCoverSpot = false) {
  std::string sw = R"({"type": "DynamicCoverSwitch", "AnimationSwitch": )" + std::string(animation ? "true" : "false") +
                   R"(, "LocationSwitch": )" + (location ? "true" : "false") +
                   R"(, "CoverLocation": "Spots/Cover", "UnCoverLocation": "Spots/Open", "anim": "S", "Target": "S"})";
  return R"({"name": "Cover", "objects": [
    {"name": "Player", "components": [{"type": "FpsPlayer", "hitPoints": 1e9, "maxHitPoints": 1e9}]},
    {"name": "Spots", "children": [
      {"name": "Cover", "position": [3, 0, 10], "components": [{"type": "CoverSpot", "wait": 1, "radius": 0.5}]},
      {"name": "Open", "position": [-3, 0, 10]}]},
    {"name": "S", "position": [)" +
         std::string(onCoverSpot ? "3" : "0") + R"(, 0, 10], "rotation": [0, 180, 0], "components": [
        {"type": "Soldier", "sightMask": 0)" +
         (onCoverSpot ? R"(, "keyPosition": "Spots/Cover")" : "") + R"(},
        {"type": "Animator", "body": "S/Body"},
        {"type": "SoldierGun", "fireInterval": 0.5, "accuracy": 0})" +
         (switchOn == "soldier" ? ", " + sw : "") + R"(],
     "children": [{"name": "Body", "components": [)" +
         (switchOn == "body" ? sw : "") + "]}]}]}";
}

struct Phase {
  bool on;       // ducked (animation cycle) or on the covered spot (position cycle)
  double start;  // game time the phase began
  double length = -1;
  float coverTime = 0;  // CoverTime while ducked
};

struct CoverTiming : CombatTest, ::testing::WithParamInterface<uint64_t> {};

TEST_P(CoverTiming, PhasesAlternateWithinTheirRangesOnFreshDraws) {
  restart(GetParam());
  load(scene(true, true));
  auto& sw = on<DynamicCoverSwitch>("S/Body");
  auto& soldier = on<vk::Soldier>("S");
  auto& anim = on<vk::Animator>("S");
  vk::ObjRef coverSpot = obj("Spots/Cover").ref(), openSpot = obj("Spots/Open").ref();
  std::vector<Phase> ducks, spots;
  bool ducked = false;
  vk::ObjRef key;
  float upCoverTime = 0;
  while (vk::gameTime() < 60) {
    frames(1);
    double t = vk::gameTime();
    EXPECT_EQ(anim.getBool("Cover"), sw.InCover) << "at " << t;
    if (sw.InCover != ducked) {
      if (!ducks.empty()) ducks.back().length = t - ducks.back().start;
      ducked = sw.InCover;
      ducks.push_back({ducked, t, -1, sw.CoverTime});
      upCoverTime = sw.CoverTime;
    } else if (!ducked && !ducks.empty()) {
      EXPECT_EQ(sw.CoverTime, upCoverTime) << "CoverTime keeps the last ducked length while up";
    }
    if (!(soldier.keyPosition.object() == key)) {
      if (!spots.empty()) spots.back().length = t - spots.back().start;
      key = soldier.keyPosition.object();
      ASSERT_TRUE(key == coverSpot || key == openSpot);
      spots.push_back({key == coverSpot, t});
    }
  }
  const double slack = kDt + 1e-6;  // timed calls run on frame boundaries
  ASSERT_GE(ducks.size(), 6u);
  ASSERT_GE(spots.size(), 6u);
  for (const auto* cycle : {&ducks, &spots}) {
    EXPECT_TRUE(cycle->front().on) << "each cycle starts with the covered phase";
    EXPECT_GE(cycle->front().start, 0.5 - 1e-6);
    EXPECT_LE(cycle->front().start, 2 + slack);
    for (const Phase& p : *cycle) {
      if (p.length < 0) continue;  // the phase still running at the end
      double lo = p.on ? 4 : 6, hi = p.on ? 8 : 10;
      EXPECT_GE(p.length, lo - slack) << (cycle == &ducks ? "duck" : "spot") << " phase at " << p.start;
      EXPECT_LE(p.length, hi + slack) << (cycle == &ducks ? "duck" : "spot") << " phase at " << p.start;
    }
  }
  std::vector<float> coverTimes;
  for (const Phase& p : ducks)
    if (p.on) {
      coverTimes.push_back(p.coverTime);
      if (p.length >= 0) {
        EXPECT_NEAR(p.length, p.coverTime, slack) << "the duck lasts its CoverTime";
      }
    }
  EXPECT_NE(coverTimes[0], coverTimes[1]) << "every phase draws afresh";
}
INSTANTIATE_TEST_SUITE_P(Seeds, CoverTiming, ::testing::Values(1u, 2u, 99u));

TEST_F(CombatTest, BeforeTheFirstDuckTheSoldierIsUpAndWithBothSwitchesOffNothingEverHappens) {
  load(scene(true, false));
  auto& sw = on<DynamicCoverSwitch>("S/Body");
  frames(1);
  EXPECT_FALSE(sw.InCover);
  EXPECT_TRUE(sw.isInvoking("CoverOn"));
  EXPECT_FALSE(sw.isInvoking("CoverLocationSwitch")) << "the position cycle is off";

  restart();
  load(scene(false, false));
  auto& idle = on<DynamicCoverSwitch>("S/Body");
  runUntil([] { return false; }, 20);
  EXPECT_FALSE(idle.InCover);
  EXPECT_EQ(idle.CoverTime, 0);
  EXPECT_FALSE(on<vk::Soldier>("S").keyPosition.object().alive());
  EXPECT_EQ(on<vk::Animator>("S").changes, 0);
}

// The gun's first cycle begins at its start with the soldier ducked for 3 s. Coming up at 1 s and
// ducking again at 2 s change nothing: the shot comes at 3 s, and the next cycle, which finds the
// soldier ducked, holds another whole 3 s.
TEST_F(CombatTest, ACycleThatBeginsDuckedHoldsFireForTheWholeCoverTime) {
  load(scene(false, false));
  auto& sw = on<DynamicCoverSwitch>("S/Body");
  auto& gun = on<vk::SoldierGun>("S");
  ASSERT_TRUE(gun.hasCoverState());
  sw.InCover = true;
  sw.CoverTime = 3;
  runUntil([] { return vk::gameTime() >= 1; }, 2);
  sw.InCover = false;
  runUntil([] { return vk::gameTime() >= 2; }, 2);
  sw.InCover = true;
  runUntil([&] { return gun.shotsFired > 0; }, 3);
  EXPECT_NEAR(gun.lastShotAt, 3, kDt + 1e-6);
  EXPECT_EQ(gun.coverHolds, 1);
  EXPECT_FLOAT_EQ(gun.lastCoverHold, 3);
  runUntil([] { return vk::gameTime() >= 6.2; }, 4);
  EXPECT_EQ(gun.shotsFired, 1) << "the next cycle, at 3.5 s, found the soldier ducked";
  EXPECT_EQ(gun.coverHolds, 2);
  sw.InCover = false;
  runUntil([] { return vk::gameTime() >= 7.2; }, 2);
  EXPECT_EQ(gun.shotsFired, 3) << "6.5 s ends the hold; 7 s is a cycle without one";
}

TEST_F(CombatTest, TheKitsCoverSpotWaitComesFirstThenTheCoverHold) {
  load(scene(false, false, "body", true));
  auto& sw = on<DynamicCoverSwitch>("S/Body");
  auto& gun = on<vk::SoldierGun>("S");
  sw.InCover = true;
  sw.CoverTime = 2;
  runUntil([&] { return gun.shotsFired > 0; }, 5);
  EXPECT_NEAR(gun.lastShotAt, 3, kDt + 1e-6) << "1 s on the cover spot, then 2 s of cover";
}

// Where the switch sits decides whether the gun sees it; a gun that sees none, or one never
// ducked, fires on its own rhythm: the first cycle comes before the soldier has looked, then one
// shot every 0.5 s.
TEST_F(CombatTest, AGunWithoutACoverStateOnTheBodyFiresAsTheKitAlone) {
  struct Case {
    const char* where;
    bool found;
  };
  for (Case c : {Case{"", false}, Case{"soldier", false}, Case{"body", true}}) {
    restart();
    load(scene(false, false, c.where));
    auto& gun = on<vk::SoldierGun>("S");
    EXPECT_EQ(gun.hasCoverState(), c.found) << c.where;
    runUntil([] { return false; }, 5);
    EXPECT_EQ(gun.shotsFired, 10) << c.where;  // 0.5 s to 5 s
    EXPECT_EQ(gun.coverHolds, 0) << c.where;
  }
}

}  // namespace
