/*
 * Drives a SoundWatch over small worlds built by hand and checks what it asks for. The watcher
 * compares the state of the game's components at each update with what it saw at the one before,
 * and passes the result to a SoundOut, here a Recorder; cue() is the way to ask for a sound
 * directly. A test therefore usually looks once to set a baseline, changes some fields and looks
 * again. Sounds played once are collected in order, while loops, pause and volume hold their
 * latest state.
 */
#if VARNOK_HAS_WINDOW
#include "host/window/sound_watch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "app/game_names.h"
#include "flow/GameManager.h"
#include "platform/fps_kit/enemy.h"
#include "platform/fps_kit/fps_player.h"
#include "platform/fps_kit/player_weapons.h"
#include "platform/fps_kit/weapon.h"
#include "platform/tactical_ai/soldier_gun.h"
#include "platform/ui/ui.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace {

using vk::Sound;

// Records what the watcher asks for.
struct Recorder : vk::SoundOut {
  struct Shot {
    Sound sound;
    // Tells playAt from play. When it is false, at is only a filler and not a position.
    bool placed;
    vk::Vec3 at;
  };
  std::vector<Shot> shots;
  std::set<Sound> loops;
  bool paused = false;
  // Starts outside the range of real volumes, so a test can see that the watcher has set it.
  float volume = -1;
  // The gain is dropped here and in playAt, so these tests say nothing about loudness.
  void play(Sound s, float) override { shots.push_back({s, false, {}}); }
  void playAt(Sound s, vk::Vec3 at, float) override { shots.push_back({s, true, at}); }
  // The casts give both branches of the conditional the same type, as insert and erase return
  // different ones.
  void setLoop(Sound s, bool on) override { on ? (void)loops.insert(s) : (void)loops.erase(s); }
  void setGamePaused(bool p) override { paused = p; }
  void setMasterVolume(float v) override { volume = v; }
  // Empties the list as it reads it, so each call covers only what was asked for since the last
  // one. Positions are lost with it, so a test that needs them must read shots first.
  std::vector<Sound> sounds() {
    std::vector<Sound> out;
    for (auto& s : shots) out.push_back(s.sound);
    shots.clear();
    return out;
  }
};

struct SoundWatchTest : vktest::EngineTest {
  vk::SoundWatch watch{vk::varnokNames()};
  Recorder out;
  std::vector<Sound> look() {
    watch.update(engine, out);
    return out.sounds();
  }
};

TEST_F(SoundWatchTest, KitCountersSoundOnChangeOnly) {
  vk::ObjRef gun = vk::createObject("Gun");
  auto& weapon = vk::addComponent<vk::Weapon>(*gun);
  vk::ObjRef foe = vk::createObject("Foe");
  auto& enemy = vk::addComponent<vk::EnemyCharacter>(*foe);
  weapon.shotsFired = 4;  // a scene may start with counters set: that is not a shot
  weapon.ammo = 12;
  EXPECT_TRUE(look().empty());

  weapon.shotsFired = 5;
  enemy.hitPoints = 60;
  // The comparison is ordered: with both changes in one update, the gun comes before the enemy.
  EXPECT_EQ(look(), (std::vector<Sound>{Sound::GunPistol, Sound::Hit}));
  EXPECT_TRUE(look().empty());  // nothing changed

  enemy.hitPoints = 0;
  enemy.dead = true;
  // An enemy's killing hit gives both the hit and the death, unlike the player's, which gives the
  // death alone.
  EXPECT_EQ(look(), (std::vector<Sound>{Sound::Hit, Sound::EnemyDeath}));

  // The reload: the magazine out as it empties, in as it is full again.
  weapon.ammo = 0;
  EXPECT_EQ(look(), (std::vector<Sound>{Sound::ReloadOut}));
  weapon.ammo = 12;
  EXPECT_EQ(look(), (std::vector<Sound>{Sound::ReloadIn}));
  // Going from 12 to 11 neither empties nor fills the magazine, so it is no part of a reload.
  weapon.ammo = 11;
  EXPECT_TRUE(look().empty());
  weapon.magazine = 1;  // a knife or a grenade has no magazine to change
  weapon.ammo = 0;
  EXPECT_TRUE(look().empty());
}

// Over the game's own assets, whose gun table (assets/data/guns.json) names the menu guns' shots.
struct GunSoundTest : ::testing::Test {
  // The lambda is called on the spot because the engine takes its options when it is built, so the
  // scene directory must be set before that.
  vk::Engine engine{[] {
    vk::EngineOptions o = vktest::EngineTest::options();
    o.sceneDirs = {VARNOK_ASSETS "/scenes"};
    return o;
  }()};
  vk::SoundWatch watch{vk::varnokNames()};
  Recorder out;
  GunSoundTest() { vk::installServices(engine); }
  std::vector<Sound> look() {
    watch.update(engine, out);
    return out.sounds();
  }
};

TEST_F(GunSoundTest, EachGunSlotHasItsOwnShot) {
  // Slots -1 and 99 name no gun and fall back to the pistol.
  const std::vector<std::pair<int, Sound>> cases = {
      {0, Sound::GunPistol}, {1, Sound::GunShotgun}, {2, Sound::Knife},      {3, Sound::GunPistol},
      {4, Sound::GunSmg},    {5, Sound::GunShotgun}, {6, Sound::GunCarbine}, {7, Sound::GunRifle},
      {8, Sound::GunLmg},    {-1, Sound::GunPistol}, {99, Sound::GunPistol}};
  vk::ObjRef rig = vk::createObject("Weapons");
  auto& set = vk::addComponent<vk::PlayerWeapons>(*rig);
  auto& weapon = vk::addComponent<vk::Weapon>(*vk::createObject("Gun"));
  // Sets the baseline, so that the first shot in the loop counts as a change and not as a starting
  // value.
  look();
  for (auto [slot, sound] : cases) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(vk::SoundWatch::gunSound(slot), sound);
    set.currentSlot = slot;
    ++weapon.shotsFired;
    EXPECT_EQ(look(), std::vector<Sound>{sound});
    watch.cue(vk::SoundCue::Shot, 1, out);  // the game's own shot cue is the current gun too
    EXPECT_EQ(out.sounds(), std::vector<Sound>{sound});
  }
  std::set<Sound> menuGuns;
  for (int slot = 3; slot < 9; ++slot) menuGuns.insert(vk::SoundWatch::gunSound(slot));
  // Slots 3 to 8 give pistol, smg, shotgun, carbine, rifle and lmg. Two of them sharing a sound
  // would make the set smaller than six.
  EXPECT_EQ(menuGuns.size(), 6u);
}

TEST_F(SoundWatchTest, FoesAreHeardWhereTheyStandAroundTheCamera) {
  vk::ObjRef camObj = vk::createObject("Camera");
  camObj->tag = "MainCamera";
  vk::addComponent<vk::Camera>(*camObj);
  camObj->transform().setPosition({10, 1, 10});
  camObj->transform().setEulerAngles({0, 90, 0});  // looking along +x: +z is to its left
  vk::ObjRef soldier = vk::createObject("Soldier");
  auto& gun = vk::addComponent<vk::SoldierGun>(*soldier);
  soldier->transform().setPosition({10, 1, 30});
  vk::ObjRef foe = vk::createObject("Foe");
  auto& enemy = vk::addComponent<vk::EnemyCharacter>(*foe);
  foe->transform().setPosition({25, 1, 10});
  look();

  ++gun.shotsFired;
  enemy.dead = true;
  // Calls update directly, because look() would clear the shots whose positions are read below.
  watch.update(engine, out);
  ASSERT_EQ(out.shots.size(), 2u);
  for (auto& s : out.shots) ASSERT_TRUE(s.placed);
  // the soldier: 20 m to the camera's left; the enemy: 15 m ahead
  EXPECT_EQ(out.shots[0].sound, Sound::GunCarbine);
  // Positions are given as the camera sees them, x to its right and z ahead. The soldier is at (0,
  // 0, 20) from the camera in the world, which the quarter turn makes (-20, 0, 0); the foe at (15,
  // 0, 0) becomes (0, 0, 15).
  EXPECT_NEAR(out.shots[0].at.x, -20, 1e-3);
  EXPECT_NEAR(out.shots[0].at.z, 0, 1e-3);
  EXPECT_EQ(out.shots[1].sound, Sound::EnemyDeath);
  EXPECT_NEAR(out.shots[1].at.z, 15, 1e-3);
  EXPECT_NEAR(out.shots[1].at.x, 0, 1e-3);
  // Both stand at height 1, as the camera does, so a result of 0 shows that height too is taken
  // relative to it.
  EXPECT_NEAR(out.shots[1].at.y, 0, 1e-3);
}

TEST_F(SoundWatchTest, ThePlayersHurtDeathAndTheStings) {
  vk::ObjRef p = vk::createObject("FPS Player");
  auto& player = vk::addComponent<vk::FpsPlayer>(*p);
  vk::ObjRef deathSound = vk::createObject("Death Sound");
  // The watcher hears this object, and the two below, by its change from inactive to active, so
  // all three must be off at the baseline.
  deathSound->setActive(false);
  player.deathSound = deathSound;
  vk::ObjRef gmObj = vk::createObject("Game Manager");
  auto& gm = vk::addComponent<GameManager>(*gmObj);
  vk::ObjRef complete = vk::createObject("Complete"), fail = vk::createObject("Fail");
  complete->setActive(false);
  fail->setActive(false);
  gm.completeSound = complete;
  gm.levelFailMenu = fail;
  look();

  player.hitPoints = 90;
  EXPECT_EQ(look(), std::vector<Sound>{Sound::Hurt});
  player.hitPoints = 70;
  EXPECT_EQ(look(), std::vector<Sound>{Sound::Hurt});
  player.hitPoints = -5;  // the killing hit: the death, not a hurt
  player.dead = true;
  deathSound->setActive(true);
  EXPECT_EQ(look(), std::vector<Sound>{Sound::PlayerDeath});
  // The player is still dead with -5 hit points here, so this also checks that a lasting state
  // does not sound again.
  fail->setActive(true);
  EXPECT_EQ(look(), std::vector<Sound>{Sound::Fail});
  complete->setActive(true);
  EXPECT_EQ(look(), std::vector<Sound>{Sound::Complete});
}

TEST_F(SoundWatchTest, PauseLowHealthAndSlowMotionSetWhatGoesOn) {
  vk::ObjRef p = vk::createObject("FPS Player");
  auto& player = vk::addComponent<vk::FpsPlayer>(*p);
  vk::ObjRef gmObj = vk::createObject("Game Manager");
  auto& gm = vk::addComponent<GameManager>(*gmObj);
  vk::ObjRef panel = vk::createObject("Pause Panel");
  panel->setActive(false);
  gm.pauseMenu = panel;
  engine.setVolume(0.4f);
  look();
  EXPECT_EQ(out.loops, std::set<Sound>{Sound::Ambient});  // a level has its bed, no music
  EXPECT_FALSE(out.paused);
  EXPECT_FLOAT_EQ(out.volume, 0.4f);

  struct Case {
    const char* what;
    float hp, timeScale;
    bool panelShown, paused;
    std::set<Sound> loops;
  };
  // Either the panel or a stopped clock is enough to pause. A time scale of 0 counts as pause and
  // not as slow motion, and the ambient loop stays switched on in both cases.
  const Case cases[] = {
      {"healthy", 100, 1, false, false, {Sound::Ambient}},
      {"just above 30 %", 31, 1, false, false, {Sound::Ambient}},
      {"low health", 29, 1, false, false, {Sound::Ambient, Sound::Heartbeat}},
      {"slow motion", 100, 0.3f, false, false, {Sound::Ambient, Sound::SlowMotion}},
      {"both", 10, 0.3f, false, false, {Sound::Ambient, Sound::Heartbeat, Sound::SlowMotion}},
      {"pause panel", 100, 1, true, true, {Sound::Ambient}},
      {"time stopped", 100, 0, false, true, {Sound::Ambient}},
  };
  // The rows share one world and one recorder, so each also checks that the loops of the row
  // before were switched off: slow motion at full health has to end the heartbeat.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player.hitPoints = c.hp;
    engine.setTimeScale(c.timeScale);
    panel->setActive(c.panelShown);
    look();
    EXPECT_EQ(out.paused, c.paused);
    EXPECT_EQ(out.loops, c.loops);
  }
  // The same 10 hit points started the heartbeat in the table, so here it is the dead flag that
  // keeps it off.
  player.hitPoints = 10;
  player.dead = true;  // no heartbeat for the dead
  engine.setTimeScale(1);
  panel->setActive(false);
  look();
  EXPECT_EQ(out.loops, std::set<Sound>{Sound::Ambient});
}

TEST_F(SoundWatchTest, FootstepsAlternateOneAStrideOnTheGroundOnly) {
  vk::ObjRef p = vk::createObject("FPS Player");
  vk::addComponent<vk::FpsPlayer>(*p);
  // Moves the player once before each look, so the length of step acts as the speed and frames as
  // the time.
  auto walk = [&](vk::Vec3 step, int frames) {
    std::vector<Sound> heard;
    for (int i = 0; i < frames; ++i) {
      p->transform().setPosition(p->transform().position() + step);
      for (Sound s : look()) heard.push_back(s);
    }
    return heard;
  };
  look();
  // 16 m walked: ten strides, the first one early (a step soon after setting off).
  std::vector<Sound> steps = walk({0.1f, 0, 0}, 160);
  // Ten strides in 16 m make one about 1.6 m long. As the first step comes early, an eleventh can
  // fit in.
  ASSERT_GE(steps.size(), 10u);
  ASSERT_LE(steps.size(), 11u);
  for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i], i % 2 ? Sound::StepB : Sound::StepA);
  // Twice the speed, twice the steps in the same time.
  size_t slow = walk({0, 0, 0.05f}, 64).size(), fast = walk({0, 0, 0.1f}, 64).size();
  // The slow walk covers 3.2 m and the fast one 6.4 m, about two and four strides. The tolerance
  // of one allows for where in a stride each walk begins.
  EXPECT_NEAR(double(fast), 2.0 * double(slow), 1.0);
  // The sideways speed is that of the first walk, which was heard, so only the climb can silence
  // this one.
  EXPECT_TRUE(walk({0.1f, 0.1f, 0}, 40).empty());  // in the air
  // Each move is 20 m, many strides long, yet it must not be made up for with a burst of steps.
  EXPECT_TRUE(walk({20, 0, 0}, 3).empty());        // a respawn far off is no step
  EXPECT_TRUE(walk({0, 0, 0}, 30).empty());        // standing still
}

TEST(SoundWatchScenes, TheMenuHasMusicAndLevelsDoNot) {
  vktest::TempDir dir;
  std::ofstream(dir.path / "MainMenu.json") << R"({ "name": "MainMenu", "objects": [] })";
  std::ofstream(dir.path / "Level.json") << R"({ "name": "Level", "objects": [ { "name": "FPS Player",
      "components": [ { "type": "FpsPlayer" } ] } ] })";
  vk::EngineOptions o = vktest::EngineTest::options();
  o.sceneDirs = {dir.path};
  vk::Engine engine(o);
  vk::SoundWatch watch{vk::varnokNames()};
  Recorder out;
  ASSERT_EQ(engine.startScene("MainMenu"), "");
  watch.update(engine, out);
  EXPECT_EQ(out.loops, std::set<Sound>{Sound::Music});
  engine.loadSceneAsync("Level");
  // The load is asynchronous, so frames have to run before the level is active. The assertion
  // after them makes sure the watcher is not looking at the menu again.
  for (int i = 0; i < 5; ++i) engine.runFrame();
  ASSERT_EQ(engine.activeScene(), "Level");
  watch.update(engine, out);
  // The watcher and recorder are the ones used in the menu, so the music must have been switched
  // off and not merely left unasked for.
  EXPECT_EQ(out.loops, std::set<Sound>{Sound::Ambient});
}

}  // namespace
#endif
