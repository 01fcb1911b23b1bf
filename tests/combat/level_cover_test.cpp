// The compound of the gameplay scene as the physics world sees it: a soldier ducked at a cover
// spot is out of the player's sight from every spawn point, the open spots it steps out to are
// in sight from most of them, and no ray leaves the walled yard.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/physics/physics.h"
#include "support/scene_fixture.h"

namespace {

constexpr uint32_t kLevelLayer = 1u;  // the props and walls stand on layer 0
constexpr float kEye = 1.6f;          // the player's camera over its feet
constexpr float kDuckedHead = 1.0f;   // a soldier's head in the cover pose
constexpr float kStandingHead = 1.7f;

struct GameplayLevel : vktest::SceneTest {
  GameplayLevel() : SceneTest(options()) {}
  static vk::EngineOptions options() {
    vk::EngineOptions o = vktest::engineOptions(0.05, 2);
    o.sceneDirs = {VARNOK_ASSETS "/scenes"};
    return o;
  }
  vk::Vec3 at(const std::string& path) { return obj(path).transform().position(); }
  // What a ray from `from` to `to` meets on the level's layer before it gets there ("" if nothing).
  std::string blocker(vk::Vec3 from, vk::Vec3 to) {
    vk::Vec3 d = to - from;
    float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    auto hit = vk::raycast(from, d / len, len, kLevelLayer);
    return hit ? hit->transform->gameObject().path() : "";
  }
};

const char* const kSpawns[] = {"Spawn Points/Spawn 0", "Spawn Points/Spawn 1", "Spawn Points/Spawn 2"};

TEST_F(GameplayLevel, ASoldierInCoverIsHiddenByItsCrateFromEverySpawn) {
  ASSERT_EQ(engine->startScene("GamePlay"), "");
  frames(1);
  struct Case {
    const char* cover;
    const char* open;
    const char* crate;
  } cases[] = {
      {"Cover Spots/Crate 3 Cover", "Cover Spots/Crate 3 Open", "Level/Crate 3"},
      {"Cover Spots/Crate 2 Cover", "Cover Spots/Crate 2 Open", "Level/Crate 2"},
  };
  for (const Case& c : cases) {
    int openSeen = 0;
    for (const char* spawn : kSpawns) {
      vk::Vec3 eye = at(spawn) + vk::Vec3{0, kEye, 0};
      // The crate, or the crate stacked on it, is in the way.
      for (float height : {0.5f, kDuckedHead})
        EXPECT_EQ(blocker(eye, at(c.cover) + vk::Vec3{0, height, 0}).rfind(c.crate, 0), 0u)
            << c.cover << " from " << spawn << " at " << height << " m";
      if (blocker(eye, at(c.open) + vk::Vec3{0, kStandingHead, 0}).empty()) ++openSeen;
    }
    // Stepped out, the same soldier shows its head to the player from most spawns (the crates
    // themselves may hide the open spot from one side).
    EXPECT_GE(openSeen, 2) << c.open;
  }
}

TEST_F(GameplayLevel, TheWallsCloseTheYardAllRound) {
  ASSERT_EQ(engine->startScene("GamePlay"), "");
  frames(1);
  // From the middle and from each spawn, at knee and head height, every way out meets a wall
  // or a prop inside the compound (the walls' inner faces lie 29.5 m out).
  std::string escaped;
  for (vk::Vec3 from : {vk::Vec3{0, 0, 0}, at(kSpawns[0]), at(kSpawns[1]), at(kSpawns[2])})
    for (float height : {0.5f, 1.7f, 4.0f})
      for (int i = 0; i < 24; ++i) {
        float a = float(i) * 2 * 3.14159265f / 24;
        vk::Vec3 o = from + vk::Vec3{0, height, 0};
        auto hit = vk::raycast(o, {std::sin(a), 0, std::cos(a)}, 100, kLevelLayer);
        if (!hit || std::fabs(hit->point.x) > 30.5f || std::fabs(hit->point.z) > 30.5f)
          escaped += " (" + std::to_string(o.x) + ", " + std::to_string(o.z) + ") at " + std::to_string(i * 15) + "°";
      }
  EXPECT_EQ(escaped, "");
  // A ray that meets a wall piece reports its side's wall, as the long wall colliders did.
  auto south = vk::raycast({0.5f, kEye, -12}, {0, 0, -1}, 100, kLevelLayer);
  ASSERT_TRUE(south);
  EXPECT_EQ(south->transform->gameObject().path(), "Level/South Wall");
}

}  // namespace
