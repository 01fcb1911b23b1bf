// The character and weapon kit: the kill report order, the weapon slot rule, firing within rate of
// fire and ammunition, the player's death, enemy sight, slow motion and by-name messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/fps_kit/enemy.h"
#include "platform/fps_kit/fps_player.h"
#include "platform/fps_kit/player_input.h"
#include "platform/fps_kit/player_weapons.h"
#include "platform/fps_kit/send_message.h"
#include "platform/fps_kit/slow_motion.h"
#include "platform/fps_kit/weapon.h"
#include "platform/ui/ui.h"
#include "support/scene_fixture.h"

namespace {

// One log for the whole program, because the components that write to it are made by the scene
// loader and hold no link to the test. It outlives each test, so the KitTest constructor empties
// it.
std::vector<std::string>& events() {
  static std::vector<std::string> e;
  return e;
}

// Stands in for the level controller: records what the dying enemy has already done when the
// death event and the kill report reach it.
class KillRecorder : public vk::Component {
 public:
  static inline vk::Ref<KillRecorder> instance;
  // state() reads all three without a null check, so a scene whose recorder gets an event must
  // fill them in. Scenes that don't care about the states point them at any object at hand.
  vk::ObjRef voice, body, enemy;
  void onCreate() { instance = this; }
  std::string state() const {
    return std::string(" voice=") + (voice->activeSelf() ? "on" : "off") +
           " body=" + (body->activeSelf() ? "shown" : "hidden") +
           " enemy=" + (enemy->activeSelf() ? "shown" : "hidden");
  }
  void deathEvent() { events().push_back("death" + state()); }
  void callComplete() { events().push_back("report" + state()); }
  // Has the same name as the weapon's handler, so a by-name "Fire" can be seen to reach components
  // of different classes on one object.
  void Fire() { events().push_back("fire"); }
  // Scenes and by-name calls go by these strings: "deathEvent" here is the method an onDeath entry
  // in the JSON asks for. Renaming one means changing the scene texts too.
  static void describe(vk::ClassBuilder<KillRecorder>& c) {
    c.field("voice", &KillRecorder::voice)
        .field("body", &KillRecorder::body)
        .field("enemy", &KillRecorder::enemy)
        .staticInstance(&KillRecorder::instance)
        .method("deathEvent", &KillRecorder::deathEvent)
        .method("callComplete", &KillRecorder::callComplete)
        .method("Fire", &KillRecorder::Fire);
  }
};
VK_REGISTER_COMPONENT(KillRecorder)

struct KitTest : vktest::SceneTest {
  // A frame lasts 0.1 s, and the frame counts in the tests below rest on that: frames(10) is one
  // second.
  KitTest() : SceneTest(vktest::engineOptions(0.1, 3)) { events().clear(); }
  void load(const std::string& text) { SceneTest::load(text, "kit.json"); }
};

// The head triples damage, the arm halves it, and the loose part names no enemy. The body starts
// hidden, so seeing it active later proves that the death ran to its end.
const char* kEnemyScene = R"({"name": "Kit", "objects": [
  {"name": "Controller", "components": [{"type": "KillRecorder", "voice": "Enemy/Voice", "body": "Dead", "enemy": "Enemy"}]},
  {"name": "Enemy", "components": [{"type": "EnemyCharacter", "hitPoints": 100, "killReportClass": "KillRecorder",
      "voice": "Enemy/Voice", "deadReplacement": "Dead",
      "onDeath": [{"object": "Controller", "method": "deathEvent"}]}],
   "children": [{"name": "Voice"},
                {"name": "Head", "components": [{"type": "BodyPartDamage", "enemy": "Enemy", "multiplier": 3}]},
                {"name": "Arm", "components": [{"type": "BodyPartDamage", "enemy": "Enemy", "multiplier": 0.5}]},
                {"name": "Loose", "components": [{"type": "BodyPartDamage"}]}]},
  {"name": "Dead", "active": false}]})";

TEST_F(KitTest, ADeathFiresTheEventStopsTheVoiceReportsThenShowsTheBodyExactlyOnce) {
  load(kEnemyScene);
  auto& enemy = on<vk::EnemyCharacter>("Enemy");
  // False means the hit was taken but didn't kill: 60 off 100 leaves 40.
  EXPECT_FALSE(enemy.applyDamage(60));
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(on<vk::BodyPartDamage>("Enemy/Head").applyDamage(20));  // 60 × 3 more than enough
  // Each entry freezes the moment it was written. The event comes while the voice still plays; the
  // report comes after the voice stops but before the body and the enemy swap places, which is why
  // that swap is checked separately below.
  EXPECT_EQ(events(), (std::vector<std::string>{"death voice=on body=hidden enemy=shown",
                                                "report voice=off body=hidden enemy=shown"}));
  EXPECT_TRUE(active("Dead"));
  EXPECT_FALSE(active("Enemy"));
  // Further damage, from any source, finds an enemy at 0 or less: nothing happens.
  EXPECT_FALSE(enemy.applyDamage(50));
  enemy.kill();
  EXPECT_FALSE(on<vk::BodyPartDamage>("Enemy/Arm").applyDamage(50));
  EXPECT_EQ(events().size(), 2u);
}

// A kind of enemy the kits do not know: the base gives it sight, damage, death and the report,
// and the kit's body parts and shots reach it with no other change.
class Drone : public vk::Enemy {
 public:
  // The report class is set in code because describe() doesn't offer it as a scene field.
  Drone() { killReportClass = "KillRecorder"; }
  static void describe(vk::ClassBuilder<Drone>& c) {
    c.field("hitPoints", &Drone::hitPoints)
        .field("voice", &Drone::voice)
        .field("deadReplacement", &Drone::deadReplacement)
        .field("onDeath", &Drone::onDeath);
  }

 protected:
  // Its entry lands before the death event's in the log, which pins this hook as the first step of
  // a death.
  void markDead() override { events().push_back("marked"); }
};
VK_REGISTER_COMPONENT(Drone)

TEST_F(KitTest, AThirdKindOfEnemyIsOneClass) {
  load(R"({"name": "Kit", "objects": [
    {"name": "Controller", "components": [{"type": "KillRecorder", "voice": "Drone/Voice", "body": "Dead", "enemy": "Drone"}]},
    {"name": "Drone", "components": [{"type": "Drone", "hitPoints": 50, "voice": "Drone/Voice", "deadReplacement": "Dead",
        "onDeath": [{"object": "Controller", "method": "deathEvent"}]}],
     "children": [{"name": "Voice"},
                  {"name": "Rotor", "components": [{"type": "BodyPartDamage", "enemy": "Drone", "multiplier": 2}]}]},
    {"name": "Dead", "active": false}]})");
  auto& drone = on<Drone>("Drone");
  vk::GameObject& rotor = on<vk::BodyPartDamage>("Drone/Rotor").gameObject();
  // dealDamage returns true because something took the shot, not because it killed: 10 doubled by
  // the rotor takes 50 down to 30. applyDamage differs, being true for a killing hit.
  EXPECT_TRUE(vk::dealDamage(rotor, 10));
  EXPECT_FLOAT_EQ(drone.hitPoints, 30);
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(vk::dealDamage(on<Drone>("Drone").gameObject(), 30)) << "the enemy itself takes a shot too";
  EXPECT_EQ(events(), (std::vector<std::string>{"marked", "death voice=on body=hidden enemy=shown",
                                                "report voice=off body=hidden enemy=shown"}));
  EXPECT_TRUE(active("Dead"));
  EXPECT_FALSE(active("Drone"));
  EXPECT_FALSE(drone.applyDamage(10));
  drone.kill();
  EXPECT_EQ(events().size(), 3u) << "one death, one report";
}

TEST_F(KitTest, AnEnemyAtZeroHitPointsIgnoresDamageAndADeathWithoutControllerGoesOn) {
  load(kEnemyScene);
  auto& enemy = on<vk::EnemyCharacter>("Enemy");
  // Zero is set by hand, with no death run. Damage must then change nothing and must not start a
  // death late.
  enemy.hitPoints = 0;
  enemy.applyDamage(10);
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(enemy.hitPoints, 0);

  enemy.hitPoints = 5;
  // Both the onDeath target and the receiver of the report go away with this object. The death has
  // to skip them and still show the body.
  vk::destroy(KillRecorder::instance->object());  // no live controller any more
  enemy.kill();
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(active("Dead"));
  EXPECT_TRUE(enemy.dead);
}

TEST_F(KitTest, AHeadTakesMoreThanALimbAndAPartWithoutEnemyTakesNothing) {
  load(kEnemyScene);
  auto& enemy = on<vk::EnemyCharacter>("Enemy");
  // 10 × 3 takes 100 to 70, then 10 × 0.5 on the arm takes it to 65. The shot at the head further
  // down costs 30 again and leaves 35.
  on<vk::BodyPartDamage>("Enemy/Head").applyDamage(10);
  EXPECT_FLOAT_EQ(enemy.hitPoints, 70);
  on<vk::BodyPartDamage>("Enemy/Arm").applyDamage(10);
  EXPECT_FLOAT_EQ(enemy.hitPoints, 65);
  EXPECT_FALSE(on<vk::BodyPartDamage>("Enemy/Loose").applyDamage(1000));
  // A shot's damage goes to the part, which passes it to its enemy.
  vk::GameObject& head = on<vk::BodyPartDamage>("Enemy/Head").gameObject();
  EXPECT_TRUE(vk::dealDamage(head, 10));
  EXPECT_FLOAT_EQ(enemy.hitPoints, 35);
}

TEST_F(KitTest, AKillingHitToAHeadPlaysSlowMotionAndALimbDoesNot) {
  load(kEnemyScene);
  vk::ObjRef fx = vk::createObject("Effects");
  // The enemy scene has no such component, and the head reaches the effect without a link in the
  // scene, so one must exist before the kill.
  fx->addComponent<vk::SlowMotion>();
  auto& enemy = on<vk::EnemyCharacter>("Enemy");
  auto& head = on<vk::BodyPartDamage>("Enemy/Head");
  head.slowMotionOnKill = true;
  // 500 × 0.5 is 250, well over the 100 points, so the limb does kill; the time scale stays at 1
  // because the arm doesn't ask for slow motion.
  EXPECT_TRUE(on<vk::BodyPartDamage>("Enemy/Arm").applyDamage(500));
  EXPECT_FLOAT_EQ(vk::timeScale(), 1);
  // Both the points and the dead flag must be put back, or the next hits would be ignored. The
  // enemy object stays hidden from its first death, which doesn't matter to direct calls.
  enemy.hitPoints = 50;  // up again, for the head this time
  enemy.dead = false;
  head.applyDamage(10);  // 30: not a kill
  EXPECT_FLOAT_EQ(vk::timeScale(), 1);
  EXPECT_TRUE(head.applyDamage(10));
  EXPECT_FLOAT_EQ(vk::timeScale(), vk::SlowMotion::instance->slowScale);
}

TEST_F(KitTest, ThePlayerWalksTurnsAndLandsWhereItJumped) {
  load(R"({"name": "Kit", "objects": [{"name": "Player", "components": [{"type": "FpsPlayer", "moveSpeed": 4}]}]})");
  auto& p = on<vk::FpsPlayer>("Player");
  // A reference to the live input: what is set stays held over the following frames until cleared,
  // so each phase resets it before the next begins.
  vk::PlayerInput& in = vk::playerInput();
  in.moveZ = 1;
  frames(10);  // one second
  EXPECT_NEAR(p.transform().position().z, 4, 1e-3);
  in = {};
  in.lookX = 1;
  frames(5);  // half a second at 120 degrees a second
  EXPECT_NEAR(p.transform().eulerAngles().y, 60, 0.01);
  in = {};
  in.jumpPressed = true;
  frames(1);
  EXPECT_FALSE(in.jumpPressed) << "a jump is consumed";
  EXPECT_GT(p.transform().position().y, 0);
  // Two seconds are more than the jump needs, and the height must come back to exactly 0, not
  // merely near it.
  frames(20);
  EXPECT_FLOAT_EQ(p.transform().position().y, 0);
  in = {};
}

// ---------------------------------------------------------------- weapon slots

TEST(WeaponSlots, StartSlotIsTheMenuGunPlusThreeWhenHeldElseSlotZero) {
  std::vector<bool> all(9, true);
  std::vector<bool> noSeven = all;
  noSeven[7] = false;
  struct Case {
    int currentPlayer;
    const std::vector<bool>* held;
    int slot;
  };
  // A gun whose slot isn't held falls back to slot 0, not to the nearest held one. For -1 the sum
  // would be slot 2, which is held, yet 0 is wanted: a negative value must be caught before 3 is
  // added. For 6 the sum is 9, one past the last slot.
  const Case cases[] = {
      {0, &all, 3},     {4, &all, 7}, {5, &all, 8}, {4, &noSeven, 0},
      {3, &noSeven, 6}, {6, &all, 0},  // beyond the list: not a state the menu makes; slot 0, no crash
      {-1, &all, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vk::PlayerWeapons::startSlot(c.currentPlayer, *c.held), c.slot) << "CurrentPlayer " << c.currentPlayer;
}

// Builds a player with nine slots, all hidden at first, so a slot seen active was shown by the
// weapon set. Slot 7 is the only one whose held flag varies, and it's the one that stored gun 4
// leads to.
std::string weaponScene(bool slotSevenHeld) {
  std::string slots, objs;
  for (int i = 0; i < 9; ++i) {
    std::string n = "Slot" + std::to_string(i);
    slots += std::string(i ? ", " : "") + "\"Player/Rig/" + n + "\"";
    bool held = i != 7 || slotSevenHeld;
    objs += std::string(i ? ", " : "") + "{\"name\": \"" + n +
            "\", \"active\": false, \"components\": [{\"type\": \"Weapon\", \"held\": " + (held ? "true" : "false") +
            ", \"range\": " + std::to_string(10 + i) + "}]}";
  }
  return R"({"name": "Kit", "objects": [{"name": "Player", "components": [{"type": "FpsPlayer", "weapons": "Player/Rig"}],
     "children": [{"name": "Rig", "components": [{"type": "PlayerWeapons", "player": "Player", "slots": [)" +
         slots + "]}], \"children\": [" + objs + "]}]}]}";
}

TEST_F(KitTest, TheWeaponSetStartsWithTheStoredGunWhenHeldElseSlotZero) {
  for (bool held : {true, false}) {
    SCOPED_TRACE(held ? "slot 7 held" : "slot 7 not held");
    restart();
    // Stored after the restart and before the load, so the value is there when the weapon set
    // starts and chooses its slot.
    vk::prefs::set("CurrentPlayer", 4);
    load(weaponScene(held));
    frames(1);
    auto& set = on<vk::PlayerWeapons>("Player/Rig");
    int want = held ? 7 : 0;
    EXPECT_EQ(set.currentSlot, want);
    EXPECT_EQ(set.currentWeapon.get(), set.slots[size_t(want)].get());
    EXPECT_EQ(on<vk::FpsPlayer>("Player").heldWeapon.get(), set.slots[size_t(want)].get());
    // Exactly one slot may show: the wanted one is active and the other eight stay hidden.
    for (int i = 0; i < 9; ++i) EXPECT_EQ(active("Player/Rig/Slot" + std::to_string(i)), i == want) << i;
  }
}

TEST_F(KitTest, AWeaponFiresWithinItsRateAndMagazineThenReloads) {
  load(R"({"name": "Kit", "objects": [{"name": "Gun", "components": [
      {"type": "Weapon", "rateOfFire": 5, "magazine": 3, "reloadTime": 1}]}]})");
  auto& gun = on<vk::Weapon>("Gun");
  frames(1);
  // "Fire" every frame of 0.1 s: one shot per 0.2 s, three rounds, then a reload of 1 s.
  std::vector<int> shots;
  // The count is noted before the frame runs, so shots[i] is the total at i × 0.1 s. Shots at 0,
  // 0.2 and 0.4 s empty the magazine; after the reload those at 1.4, 1.6 and 1.8 s bring the total
  // to 6.
  for (int i = 0; i < 20; ++i) {
    vk::sendMessage(gun.gameObject(), "Fire");
    shots.push_back(gun.shotsFired);
    frames(1);
  }
  EXPECT_EQ(shots[0], 1);
  EXPECT_EQ(shots[1], 1);
  EXPECT_EQ(shots[2], 2);
  EXPECT_EQ(shots[4], 3);
  EXPECT_EQ(gun.shotsFired, 3 + 2 + 1) << "reload from 0.4 s to 1.4 s, then the rate again";
  EXPECT_EQ(shots[13], 3);
  EXPECT_EQ(shots[14], 4);
}

// ---------------------------------------------------------------- player, enemies, effects

TEST_F(KitTest, ThePlayerDiesOnceAndItsDeathEventFollowsTheFade) {
  load(R"({"name": "Kit", "objects": [
    {"name": "Controller", "components": [{"type": "KillRecorder", "voice": "Player", "body": "Player", "enemy": "Player"}]},
    {"name": "Fade", "components": [{"type": "Image", "alpha": 0}]},
    {"name": "Player", "components": [{"type": "FpsPlayer", "hitPoints": 10, "deathFade": 1, "fadeImage": "Fade",
       "onDeath": [{"object": "Controller", "method": "deathEvent"}]}]}]})");
  auto& p = on<vk::FpsPlayer>("Player");
  p.applyDamage(4);
  EXPECT_FALSE(p.dead);
  p.applyDamage(6);
  EXPECT_TRUE(p.dead);
  // A second death while the fade is running must not start another or add an event; the counts at
  // the end check this.
  p.die();
  frames(6);
  // After 0.6 s of a 1 s fade, the tolerance accepts about 0.5 or 0.6, so it doesn't matter
  // whether the fade moves in the first frame or the one after.
  EXPECT_NEAR(on<vk::Image>("Fade").alpha, 0.5f, 0.11f);
  frames(3);
  EXPECT_TRUE(events().empty());
  frames(3);
  EXPECT_EQ(events().size(), 1u);
  frames(20);
  EXPECT_EQ(events().size(), 1u);
}

TEST_F(KitTest, AnEnemyTurnsTowardAndShootsAPlayerInSightOnly) {
  load(R"({"name": "Kit", "objects": [
    {"name": "Player", "position": [0, 0, 10], "components": [{"type": "FpsPlayer", "hitPoints": 1000}]},
    {"name": "Enemy", "rotation": [0, 60, 0], "components": [{"type": "EnemyCharacter", "accuracy": 1,
       "shotDamage": 5, "fireInterval": 1, "fieldOfView": 140}]}]})");
  // The enemy starts 60 degrees off the player, inside the 70 on either side that a field of 140
  // gives, so it sees the player and can turn to 0.
  auto& enemy = on<vk::EnemyCharacter>("Enemy");
  auto& player = on<vk::FpsPlayer>("Player");
  frames(20);
  EXPECT_NEAR(enemy.transform().eulerAngles().y, 0, 1);
  EXPECT_GE(enemy.shotsFired, 1);
  // With accuracy 1 every shot hits for 5, so the points lost must match the number of shots.
  EXPECT_FLOAT_EQ(player.hitPoints, 1000 - 5.0f * float(enemy.shotsFired));
  int before = enemy.shotsFired;
  player.transform().setPosition({0, 0, 100});  // beyond sight range
  frames(30);
  EXPECT_EQ(enemy.shotsFired, before);
  player.transform().setPosition({0, 0, -10});  // behind it: outside the field of view
  frames(30);
  EXPECT_EQ(enemy.shotsFired, before);
}

TEST_F(KitTest, WallsBlockAnEnemysSightAndAPlayersShot) {
  load(R"({"name": "Kit", "objects": [
    {"name": "Player", "layer": 8, "position": [0, 0, 10], "components": [{"type": "FpsPlayer", "hitPoints": 1000},
       {"type": "CapsuleCollider", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]}],
     "children": [{"name": "Gun", "position": [0, 1.2, 0], "rotation": [0, 180, 0],
                   "components": [{"type": "Weapon", "damage": 10, "aim": "Player/Gun"}]}]},
    {"name": "Wall", "position": [0, 1, 5], "components": [{"type": "BoxCollider", "size": [4, 4, 0.2]}]},
    {"name": "Enemy", "components": [{"type": "EnemyCharacter", "accuracy": 1, "fireInterval": 0.5}],
     "children": [{"name": "Torso", "layer": 13, "position": [0, 1.2, 0],
                   "components": [{"type": "BodyPartDamage", "enemy": "Enemy"}, {"type": "BoxCollider", "size": [0.5, 0.7, 0.3]}]}]}]})");
  // The wall stands halfway between the two and spans heights -1 to 3, which covers the line at
  // 1.2 from gun to torso. The gun is turned by 180 degrees to face the enemy at the origin.
  auto& enemy = on<vk::EnemyCharacter>("Enemy");
  auto& gun = on<vk::Weapon>("Player/Gun");
  frames(20);
  EXPECT_EQ(enemy.shotsFired, 0);
  gun.Fire();
  // A blocked shot still counts as fired; it's the enemy's points that show it went no further
  // than the wall.
  EXPECT_EQ(gun.shotsFired, 1);
  EXPECT_FLOAT_EQ(enemy.hitPoints, 100);
  vk::destroy(vk::findObject("Wall"));
  frames(20);
  EXPECT_GE(enemy.shotsFired, 1);
  gun.Fire();
  EXPECT_FLOAT_EQ(enemy.hitPoints, 90);
}

// A shooter's frame: the player looks and moves, its guns fire along that aim, enemies and their
// AI answer what the player did this frame, and the weapon's sway follows the look last.
TEST_F(KitTest, ThePlayerUpdatesBeforeItsGunsAndTheEnemiesAndTheSwayComesLast) {
  std::vector<std::string> order;
  for (const vk::ClassInfo* c : engine->updateOrder()) order.push_back(c->name);
  // A missing name fails the check but doesn't stop the test: the end position is returned and
  // never dereferenced.
  auto at = [&](const std::string& name) {
    auto it = std::find(order.begin(), order.end(), name);
    EXPECT_NE(it, order.end()) << name << " is not in the update list";
    return it - order.begin();
  };
  // Longer orders follow from the pairs: FpsPlayer comes before PlayerWeapons and that before
  // Weapon, so the player also runs before Soldier.
  const std::pair<const char*, const char*> runsBefore[] = {
      {"FpsPlayer", "PlayerWeapons"},   {"FpsPlayer", "EnemyCharacter"}, {"PlayerWeapons", "Weapon"},
      {"Weapon", "EnemyCharacter"},     {"Weapon", "Soldier"},           {"Weapon", "SquadCaptain"},
      {"EnemyCharacter", "WeaponSway"}, {"Soldier", "WeaponSway"}};
  for (auto [first, then] : runsBefore) EXPECT_LT(at(first), at(then)) << first << " before " << then;
}

TEST_F(KitTest, SlowMotionLowersTheTimeScaleForAMomentOfRealTime) {
  load(
      R"({"name": "Kit", "objects": [{"name": "P", "components": [{"type": "SlowMotion", "slowScale": 0.25, "duration": 0.5}]}]})");
  vk::SlowMotion::instance->play();
  EXPECT_FLOAT_EQ(vk::timeScale(), 0.25f);
  // 0.4 s is within the 0.5 s and 0.6 s is past it. Measured in slowed time, a quarter of the real
  // rate, the effect would still be on after six frames.
  frames(4);
  EXPECT_FLOAT_EQ(vk::timeScale(), 0.25f);
  frames(2);
  EXPECT_FLOAT_EQ(vk::timeScale(), 1);
  // Someone else set the time scale meanwhile: the effect leaves it alone.
  vk::SlowMotion::instance->play();
  vk::setTimeScale(0.5f);
  frames(10);
  EXPECT_FLOAT_EQ(vk::timeScale(), 0.5f);
}

TEST_F(KitTest, AMessageReachesEveryComponentWithThatHandler) {
  load(R"({"name": "Kit", "objects": [{"name": "Gun", "components": [
      {"type": "KillRecorder", "voice": "Gun", "body": "Gun", "enemy": "Gun"},
      {"type": "Weapon"}, {"type": "KillRecorder", "voice": "Gun", "body": "Gun", "enemy": "Gun"}]}]})");
  vk::GameObject& gun = on<vk::Weapon>("Gun").gameObject();
  // The result counts the components reached, two recorders and the weapon. The log holds two
  // entries because the weapon doesn't write to it; its shot is checked on its own.
  EXPECT_EQ(vk::sendMessage(gun, "Fire"), 3);
  EXPECT_EQ(events(), (std::vector<std::string>{"fire", "fire"}));
  EXPECT_EQ(on<vk::Weapon>("Gun").shotsFired, 1);
  EXPECT_EQ(vk::sendMessage(gun, "NoSuchHandler"), 0);
}

}  // namespace
