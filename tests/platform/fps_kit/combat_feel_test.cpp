// What the player sees of shooting and being shot: the effects a shot tells the screen (and that
// a headless run keeps none of, nor lets them change the game), the gun's kick and reload dip, the
// walking bob, and the HUD's labels and crosshair.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/fps_kit/enemy.h"
#include "platform/fps_kit/fps_player.h"
#include "platform/fps_kit/hud.h"
#include "platform/fps_kit/player_input.h"
#include "platform/fps_kit/send_message.h"
#include "platform/fps_kit/weapon.h"
#include "platform/fps_kit/weapon_sway.h"
#include "platform/media/effects.h"
#include "platform/ui/ui.h"
#include "support/scene_fixture.h"

namespace {

// Settings at 0.05 s a frame, so the tests below can count 20 frames to the second. The headless
// flag decides whether the engine keeps an effect log at all:
// EnemyShotsShowWithoutChangingTheFight checks that a headless run has none.
vk::EngineOptions windowed(bool headless) {
  vk::EngineOptions o = vktest::engineOptions(0.05, 5);
  o.headless = headless;
  return o;
}

// A gun 10 m before a wall; an enemy's head and torso stand between them, off the gun's line
// unless the test moves the gun.
const char* kRange = R"({"name": "Range", "objects": [
  {"name": "Gun", "components": [{"type": "Weapon", "damage": 10, "rateOfFire": 100}]},
  {"name": "Wall", "position": [0, 0, 10], "components": [{"type": "BoxCollider", "size": [20, 20, 1]}]},
  {"name": "Enemy", "position": [3, 0, 5], "components": [{"type": "EnemyCharacter", "hitPoints": 25, "fieldOfView": 0}],
   "children": [
    {"name": "Head", "position": [0, 1.7, 0], "components": [{"type": "BodyPartDamage", "enemy": "Enemy", "multiplier": 3},
                                                           {"type": "BoxCollider", "size": [0.4, 0.4, 0.4]}]},
    {"name": "Torso", "position": [0, 1.1, 0], "components": [{"type": "BodyPartDamage", "enemy": "Enemy"},
                                                            {"type": "BoxCollider", "size": [0.6, 0.8, 0.4]}]}]}]})";

// Starts every test with the window flag on, since a headless engine would leave nothing for
// effects() to return.
struct CombatFeelTest : vktest::SceneTest {
  CombatFeelTest() : SceneTest(windowed(false)) {}
  // Returns a copy of the events so far, in the order they were logged. With no log it gives an
  // empty list, so a test fails on its size check instead of reading through a null pointer.
  std::vector<vk::Effect> effects() {
    const vk::EffectLog* log = vk::effectLog();
    return log ? log->events() : std::vector<vk::Effect>{};
  }
};

// Moving the gun picks the target. At x = 0 its line misses the enemy at x = 3 and reaches the
// wall. At x = 3, height 1.1 meets the torso (0.7 to 1.5) and height 1.7 the head (1.5 to 1.9).
// The head triples the 10 damage to 30, which kills an enemy of 25 hit points; a torso hit does
// not.
TEST_F(CombatFeelTest, AShotTellsItsFlashTracerImpactAndHitMarker) {
  struct Case {
    const char* what;
    vk::Vec3 gunAt;
    bool body, marker, head, kill;
  } cases[] = {
      {"the wall", {0, 1.1f, 0}, false, false, false, false},
      {"the torso", {3, 1.1f, 0}, true, true, false, false},
      {"the head, killing", {3, 1.7f, 0}, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The checks index the log from 0 and expect an unhurt enemy, so no case may inherit the shot
    // before it.
    restart();
    load(kRange);
    frames(1);
    obj("Gun").transform().setPosition(c.gunAt);
    frames(1);
    vk::sendMessage(obj("Gun"), "Fire");
    std::vector<vk::Effect> got = effects();
    // An assertion, not an expectation, because the lines below read the first three entries.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0].kind, vk::EffectKind::MuzzleFlash);
    EXPECT_EQ(got[0].source, obj("Gun").id()) << "the window finds the gun model's muzzle from it";
    EXPECT_TRUE(got[0].player);
    ASSERT_EQ(got[1].kind, vk::EffectKind::Tracer);
    ASSERT_EQ(got[2].kind, vk::EffectKind::Impact);
    EXPECT_NEAR(got[1].to.z, got[2].at.z, 1e-4f) << "the tracer ends where the ray hit";
    // The near faces of the boxes: torso centre 5 less half of 0.4 gives 4.8, wall centre 10 less
    // half of 1 gives 9.5.
    EXPECT_NEAR(got[2].at.z, c.body ? 4.8f : 9.5f, 0.01f);
    EXPECT_NEAR(got[2].dir.z, -1, 1e-3f) << "the surface faces the gun";
    EXPECT_EQ(got[2].body, c.body);
    // The exact count also proves that a shot at the wall logs no marker.
    ASSERT_EQ(got.size(), c.marker ? 4u : 3u);
    if (c.marker) {
      EXPECT_EQ(got[3].kind, vk::EffectKind::HitMarker);
      EXPECT_EQ(got[3].strong, c.head);
      EXPECT_EQ(got[3].kill, c.kill);
    }
  }
}

// With no collider in the scene the log holds just the flash and the tracer, no impact. The gun
// stands at z = 0, so a range of 40 puts the tracer's end at z = 40.
TEST_F(CombatFeelTest, AShotIntoNothingEndsItsTracerAtTheRange) {
  load(R"({"name": "Empty", "objects": [{"name": "Gun", "components": [{"type": "Weapon", "range": 40}]}]})");
  frames(1);
  vk::sendMessage(obj("Gun"), "Fire");
  std::vector<vk::Effect> got = effects();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NEAR(got[1].to.z, 40, 1e-3f);
}

// The enemy's shots: a hit tells the player where it came from, a miss passes close by; and the
// same seed gives the same fight with or without a log, so the effects draw no random numbers.
TEST_F(CombatFeelTest, EnemyShotsShowWithoutChangingTheFight) {
  // An accuracy of 0.5 yields both hits and misses, and 1000 hit points outlast the 100 frames (5
  // s) of fire.
  const char* scene = R"({"name": "Duel", "objects": [
    {"name": "Player", "components": [{"type": "FpsPlayer", "hitPoints": 1000}]},
    {"name": "Enemy", "position": [2, 0, 8], "components": [
      {"type": "EnemyCharacter", "fireInterval": 0.2, "accuracy": 0.5, "fieldOfView": 360}]}]})";
  // Index 0 is the headless run, index 1 the windowed one.
  float hp[2];
  int hits = 0, misses = 0;
  for (bool headless : {true, false}) {
    // Destroys the old engine first; the assignment alone would build the new one while the old
    // still lived.
    engine.reset();
    engine = std::make_unique<vk::Engine>(windowed(headless));
    vk::installServices(*engine);
    load(scene);
    frames(100);
    hp[headless ? 0 : 1] = on<vk::FpsPlayer>("Player").hitPoints;
    if (headless) {
      EXPECT_EQ(vk::effectLog(), nullptr);
      // Hits and misses are therefore counted in the windowed run only.
      continue;
    }
    vk::Vec3 chest = obj("Player").transform().position() + vk::Vec3{0, 1.3f, 0};
    std::vector<vk::Effect> got = effects();
    for (size_t i = 0; i < got.size(); ++i) {
      if (got[i].kind != vk::EffectKind::Tracer) continue;
      // A hit is known by order: its PlayerHit comes directly after its tracer. The bounds check
      // covers a tracer that ends the log.
      bool hit = i + 1 < got.size() && got[i + 1].kind == vk::EffectKind::PlayerHit;
      if (hit) {
        ++hits;
        EXPECT_NEAR(vk::distance(got[i].to, chest), 0, 1e-3f);
        EXPECT_NEAR(vk::distance(got[i + 1].at, obj("Enemy").transform().position()), 0, 1e-3f);
      } else {
        ++misses;
        // The tracer's line passes the chest between 0.3 and 1.5 m off.
        vk::Vec3 a = got[i].at, d = vk::normalize(got[i].to - a);
        // Takes away the part of the way to the chest that runs along the tracer, leaving the
        // sideways distance. With a at the origin, d = (0, 0, 1) and the chest at (1, 0, 8), the
        // dot product is 8 and off is (1, 0, 0), a miss by 1 m.
        vk::Vec3 off = (chest - a) - d * vk::dot(chest - a, d);
        EXPECT_GT(vk::length(off), 0.3f);
        EXPECT_LT(vk::length(off), 1.5f);
      }
    }
  }
  EXPECT_EQ(hp[0], hp[1]);
  EXPECT_GT(hits, 0);
  EXPECT_GT(misses, 0);
  // Each logged hit costs 2 hit points, so ten hits would leave 980. This ties the log to the
  // damage really done.
  EXPECT_EQ(hp[0], 1000 - 2.0f * float(hits));
}

TEST_F(CombatFeelTest, TheGunKicksOnAShotDipsForAReloadAndComesBackToRest) {
  load(R"({"name": "Kit", "objects": [{"name": "Gun", "position": [0.25, -0.25, 0.5], "components": [
      {"type": "Weapon", "magazine": 2, "reloadTime": 1, "rateOfFire": 100}]}]})");
  frames(1);
  vk::Transform& t = obj("Gun").transform();
  // The same numbers as the scene's position; kick and dip both move localPosition and must return
  // to it.
  const vk::Vec3 rest{0.25f, -0.25f, 0.5f};
  auto gun = [&]() -> vk::Weapon& { return on<vk::Weapon>("Gun"); };
  vk::sendMessage(obj("Gun"), "Fire");
  frames(1);
  EXPECT_LT(t.localPosition.z, rest.z - 0.02f) << "kicked back";
  frames(5);
  EXPECT_NEAR(vk::distance(t.localPosition, rest), 0, 1e-4f) << "settled within a quarter second";
  vk::sendMessage(obj("Gun"), "Fire");  // the last round: the reload starts
  EXPECT_NEAR(gun().reloadProgress(), 0, 1e-4f);
  // Ten frames are 0.5 s, half of the 1 s reload.
  frames(10);
  EXPECT_NEAR(gun().reloadProgress(), 0.5f, 0.01f);
  EXPECT_LT(t.localPosition.y, rest.y - 0.1f) << "dipped halfway through";
  // Makes 21 frames, 1.05 s: one past the end, so rounding in the summed steps cannot leave the
  // reload unfinished.
  frames(11);
  // -1 means that no reload is running.
  EXPECT_EQ(gun().reloadProgress(), -1);
  EXPECT_EQ(gun().ammo, 2);
  EXPECT_NEAR(vk::distance(t.localPosition, rest), 0, 1e-4f);
}

TEST_F(CombatFeelTest, TheRigBobsWhileWalkingAndPauseSetsItAtRest) {
  load(
      R"({"name": "Kit", "objects": [{"name": "Rig", "position": [0, 0, 0.2], "components": [{"type": "WeaponSway"}]}]})");
  frames(1);
  vk::Transform& t = obj("Rig").transform();
  vk::playerInput().moveZ = 1;
  float farthest = 0;
  // Keeps the largest offset over one second, since a single frame could catch the bob near its
  // rest point.
  for (int i = 0; i < 20; ++i) {
    frames(1);
    farthest = std::max(farthest, vk::distance(t.localPosition, {0, 0, 0.2f}));
  }
  EXPECT_GT(farthest, 0.004f);
  EXPECT_LT(farthest, 0.02f);
  on<vk::WeaponSway>("Rig").setEnabled(false);
  // Compared exactly and with no frame in between: disabling must itself restore the position.
  EXPECT_EQ(t.localPosition, (vk::Vec3{0, 0, 0.2f}));
  vk::playerInput().moveZ = 0;
}

// A stand-in for the level controller's enemy count.
class EnemyCount : public vk::Component {
 public:
  // Static, so it outlives a scene and each test that reads it sets it first. The HUD reaches it
  // through the string "EnemyCount.left".
  static inline int left = 3;
  static void describe(vk::ClassBuilder<EnemyCount>& c) { c.staticField("left", &EnemyCount::left); }
};
VK_REGISTER_COMPONENT(EnemyCount)

const char* kHudScene = R"({"name": "Hud", "objects": [
  {"name": "Player", "components": [{"type": "FpsPlayer", "hitPoints": 25, "weapons": "Player/Rig"}], "children": [
    {"name": "Rig", "components": [{"type": "PlayerWeapons", "slots": ["Player/Rig/Gun"], "player": "Player"}], "children": [
      {"name": "Gun", "components": [{"type": "Weapon", "magazine": 12, "rateOfFire": 100, "reloadTime": 1}]}]}]},
  {"name": "HUD", "components": [{"type": "Canvas"}, {"type": "Hud", "health": "HUD/Health", "ammo": "HUD/Ammo",
     "enemies": "HUD/Enemies", "level": "HUD/Level", "healthBar": "HUD/Bar", "enemiesField": "EnemyCount.left",
     "crosshair": ["HUD/Top", "HUD/Bottom", "HUD/Left", "HUD/Right"]}],
   "children": [
    {"name": "Health", "components": [{"type": "UiRect"}, {"type": "Text"}]},
    {"name": "Ammo", "components": [{"type": "UiRect"}, {"type": "Text"}]},
    {"name": "Enemies", "components": [{"type": "UiRect"}, {"type": "Text"}]},
    {"name": "Level", "components": [{"type": "UiRect"}, {"type": "Text"}]},
    {"name": "Bar", "components": [{"type": "UiRect", "width": 200}, {"type": "Image"}]},
    {"name": "Top", "components": [{"type": "UiRect", "width": 2, "height": 10}]},
    {"name": "Bottom", "components": [{"type": "UiRect", "width": 2, "height": 10}]},
    {"name": "Left", "components": [{"type": "UiRect", "width": 10, "height": 2}]},
    {"name": "Right", "components": [{"type": "UiRect", "width": 10, "height": 2}]}]}]})";

TEST_F(CombatFeelTest, TheHudShowsHealthAmmunitionEnemiesAndLevel) {
  // The label shows one more than the stored value: 4 reads as "Level 5".
  vk::prefs::set("LevelPlayed", 4);
  EnemyCount::left = 3;
  load(kHudScene);
  frames(1);
  auto text = [&](const char* path) { return on<vk::Text>(std::string("HUD/") + path).text; };
  EXPECT_EQ(text("Health"), "25");
  EXPECT_EQ(text("Ammo"), "12 / 12");
  EXPECT_EQ(text("Enemies"), "Enemies 3");
  EXPECT_EQ(text("Level"), "Level 5");
  // 25 hit points fill a quarter of the 200 wide bar.
  EXPECT_FLOAT_EQ(on<vk::UiRect>("HUD/Bar").width, 50);
  EXPECT_EQ(on<vk::Image>("HUD/Bar").color.x, 0.9f) << "red under 30 %";

  EnemyCount::left = 1;
  // Leaves 0.5 hit points, which the label rounds up to 1.
  on<vk::FpsPlayer>("Player").applyDamage(24.5f);
  vk::sendMessage(obj("Player/Rig/Gun"), "Fire");
  frames(1);
  EXPECT_EQ(text("Health"), "1") << "a part of a hit point still counts as one";
  EXPECT_EQ(text("Ammo"), "11 / 12");
  EXPECT_EQ(text("Enemies"), "Enemies 1");
  // Firing the last round starts the 1 s reload, still running a frame later, so the label
  // replaces the count.
  on<vk::Weapon>("Player/Rig/Gun").ammo = 1;
  vk::sendMessage(obj("Player/Rig/Gun"), "Fire");
  frames(1);
  EXPECT_EQ(text("Ammo"), "Reloading");

  on<vk::Hud>("HUD").enemiesField = "NoSuchClass.count";
  frames(1);
  EXPECT_EQ(text("Enemies"), "") << "nothing to read, nothing shown";
}

TEST_F(CombatFeelTest, TheCrosshairOpensWhileWalkingAndFiringAndClosesAfter) {
  load(kHudScene);
  frames(2);
  // Distance from the centre, x = 640, to the inner edge of the left bar. A bar 10 wide at x = 623
  // ends at 633, a gap of 7. topGap does the same downwards from y = 360.
  auto gap = [&] { return 640 - (on<vk::UiRect>("HUD/Left").x + on<vk::UiRect>("HUD/Left").width); };
  auto topGap = [&] { return 360 - (on<vk::UiRect>("HUD/Top").y + on<vk::UiRect>("HUD/Top").height); };
  float rest = gap();
  EXPECT_FLOAT_EQ(rest, 7);
  EXPECT_FLOAT_EQ(topGap(), rest);

  vk::playerInput().moveZ = 1;
  frames(10);
  float walking = gap();
  EXPECT_GT(walking, rest + 8);
  vk::playerInput().moveZ = 0;
  frames(20);
  EXPECT_NEAR(gap(), rest, 0.1f);

  // One shot per frame, 0.25 s in all, leaves no time to close between shots; the magazine of 12
  // keeps a reload out of it.
  for (int i = 0; i < 5; ++i) {
    vk::sendMessage(obj("Player/Rig/Gun"), "Fire");
    frames(1);
  }
  EXPECT_GT(gap(), rest + 20) << "five quick shots";
  // With a rest gap of 7 the limit is 33; the small allowance is for float rounding.
  EXPECT_LE(gap(), rest + 26 + 1e-3f) << "never beyond the largest spread";
  frames(20);
  EXPECT_NEAR(gap(), rest, 0.1f);
}

}  // namespace
