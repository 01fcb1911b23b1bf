// The level controller against the real gameplay scene and against bare scenes: the enemy count
// range, the player's placement, and which handlers end silently (catch-all) and which let a
// failure escape.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "flow/GameManager.h"
#include "platform/engine/engine_core.h"
#include "platform/engine/scene_loader.h"
#include "platform/fps_kit/weapon_sway.h"
#include "platform/services/services.h"

namespace {

vk::EngineOptions options(uint64_t seed) {
  vk::EngineOptions o;
  o.sceneDirs = {VARNOK_ASSETS "/scenes"};
  o.seed = seed;
  o.dt = 0.1;
  return o;
}

std::vector<std::string> errors(vk::Engine& e) {
  std::vector<std::string> out;
  for (auto& l : e.trace().lines())
    if (l.text.rfind("error", 0) == 0) out.push_back(l.text);
  return out;
}

TEST(GameplayScene, ActivatesOneToFourOfFiveEnemiesAlwaysTheFirstOnes) {
  std::set<int> seen;
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    vk::Engine e(options(seed));
    vk::installServices(e);
    ASSERT_EQ(e.startScene("GamePlay"), "");
    e.runFrame();
    GameManager& gm = *GameManager::instance;
    ASSERT_EQ(gm.enemies.size(), 5u);
    int n = GameManager::totalEnemies;
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 4);
    seen.insert(n);
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(gm.enemies[size_t(i)]->activeSelf(), i < n) << "seed " << seed << " enemy " << i;
    EXPECT_TRUE(errors(e).empty()) << errors(e).front();
  }
  EXPECT_EQ(seen, (std::set<int>{1, 2, 3, 4}));
}

TEST(GameplayScene, PlacesThePlayerAtTheChosenSpawnPoint) {
  vk::Engine e(options(1));
  vk::installServices(e);
  vk::prefs::set("LevelPosition", 1);  // the next start uses spawn point 2
  ASSERT_EQ(e.startScene("GamePlay"), "");
  e.runFrame();
  GameManager& gm = *GameManager::instance;
  vk::Transform& spawn = *gm.lvlPosition.at(2);
  vk::Transform& player = gm.FPSPlayer->transform();
  EXPECT_EQ(player.position(), spawn.position());
  EXPECT_NEAR(player.eulerAngles().y, spawn.eulerAngles().y, 1e-3);
  EXPECT_TRUE(gm.FPSPlayer->activeSelf());
}

// Every stored spawn index, the ones the rotation writes and the ones an edited or foreign store
// may hold: the player is always placed, at the next point or at 0 once past the list's end.
TEST(GameplayScene, EveryStoredSpawnIndexPlacesThePlayer) {
  struct Case {
    std::optional<int32_t> stored;
    int chosen;
  };
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
  for (Case c : std::initializer_list<Case>{
           {std::nullopt, 1}, {0, 1}, {1, 2}, {-1, 0}, {-5, 0}, {kMin, 0}, {7, 0}, {kMax - 1, 0}, {kMax, 0}}) {
    SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "absent");
    vk::Engine e(options(1));
    vk::installServices(e);
    if (c.stored) vk::prefs::set("LevelPosition", *c.stored);
    ASSERT_EQ(e.startScene("GamePlay"), "");
    e.runFrame();
    GameManager& gm = *GameManager::instance;
    int n = int(gm.lvlPosition.size());
    ASSERT_GE(n, 3);
    EXPECT_EQ(vk::prefs::get("LevelPosition", -99), c.chosen);
    EXPECT_EQ(gm.FPSPlayer->transform().position(), gm.lvlPosition.at(size_t(c.chosen))->position());
    EXPECT_TRUE(gm.FPSPlayer->activeSelf());
    EXPECT_TRUE(errors(e).empty()) << errors(e).front();
  }
}

TEST(GameplayScene, PauseDisablesTheWeaponSwayAndResumeEnablesIt) {
  vk::Engine e(options(1));
  vk::installServices(e);
  ASSERT_EQ(e.startScene("GamePlay"), "");
  e.runFrame();
  GameManager& gm = *GameManager::instance;
  auto& sway = gm.FPSWeapons->getComponent<vk::WeaponSway>();
  gm.OnPauseClick();
  EXPECT_FALSE(sway.enabled());
  gm.OnResumeClick();
  EXPECT_TRUE(sway.enabled());
  EXPECT_TRUE(errors(e).empty());
}

struct BareController : ::testing::Test {
  // A controller with a single listed enemy and nothing else set.
  BareController() : engine(options(9)) {
    vk::installServices(engine);
    auto r = vk::parseSceneText(R"({"name": "Bare", "objects": [
        {"name": "Enemy", "active": false},
        {"name": "GM", "components": [{"type": "GameManager", "enemies": ["Enemy"]}]}]})",
                                "bare.json");
    engine.activate(std::get<vk::SceneFile>(r));
    engine.runFrame();
  }
  vk::Engine engine;
};

TEST_F(BareController, OneListedEnemyIsAlwaysActivated) {
  EXPECT_EQ(GameManager::totalEnemies, 1);
  EXPECT_TRUE(vk::findObject("Enemy"));
}

TEST_F(BareController, CatchAllHandlersEndSilentlyAndTheOthersLetTheFailureEscape) {
  GameManager& gm = *GameManager::instance;
  using H = void (GameManager::*)();
  struct Case {
    const char* name;
    H handler;
    bool escapes;
  };
  const Case cases[] = {
      {"subStart", &GameManager::subStart, false},           {"CallFail", &GameManager::CallFail, false},
      {"late_time", &GameManager::late_time, false},         {"OnPauseClick", &GameManager::OnPauseClick, false},
      {"OnResumeClick", &GameManager::OnResumeClick, false}, {"OnRestartClick", &GameManager::OnRestartClick, false},
      {"OnNextClick", &GameManager::OnNextClick, false},     {"OnHomeClick", &GameManager::OnHomeClick, false},
      {"startPlayer", &GameManager::startPlayer, false},     {"turnoffControls", &GameManager::turnoffControls, true},
      {"CoompleteAnim", &GameManager::CoompleteAnim, true},  {"reward2X", &GameManager::reward2X, true},
  };
  EXPECT_TRUE(errors(engine).empty()) << "the start steps have a catch-all of their own";
  for (const Case& c : cases) {
    size_t before = errors(engine).size();
    engine.runHandler(c.name, [&] { (gm.*c.handler)(); });
    EXPECT_EQ(errors(engine).size() > before, c.escapes) << c.name;
  }
}

TEST_F(BareController, AFailingStepKeepsWhatTheStepsBeforeItDid) {
  GameManager& gm = *GameManager::instance;
  // Pause fails at its first step, yet the flags are cleared.
  gm.skipLevelBool = gm.doubleCashGame = true;
  gm.OnPauseClick();
  EXPECT_FALSE(gm.skipLevelBool);
  EXPECT_FALSE(gm.doubleCashGame);
  // Next fails at the loading panel, before the progress is raised.
  gm.OnNextClick();
  EXPECT_EQ(vk::prefs::get("LevelPlayed"), 0);
  // Doubling stores the doubled balance before it fails at the missing label.
  vk::prefs::set("coin_collect", 700);
  engine.runHandler("reward2X", [&] { gm.reward2X(); });
  EXPECT_EQ(vk::prefs::get("coin_collect"), 1400);
  // Completion fails at the missing panel: the 500 coins stay unpaid.
  engine.runHandler("CoompleteAnim", [&] { gm.CoompleteAnim(); });
  EXPECT_EQ(vk::prefs::get("coin_collect"), 1400);
}

TEST_F(BareController, DoublingSaturatesInsteadOfWrapping) {
  GameManager& gm = *GameManager::instance;
  vk::prefs::set("coin_collect", 2000000000);
  engine.runHandler("reward2X", [&] { gm.reward2X(); });
  EXPECT_EQ(vk::prefs::get("coin_collect"), INT32_MAX);
}

}  // namespace
