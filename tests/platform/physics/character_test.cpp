// Walking as a capsule through the physics world: the player against every solid collider of the
// gameplay scene, steps and ledges, a soldier and a wall, and the controls that move the player
// (keys, gamepad and touch adding up; the move pad keeping its finger).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/fps_kit/enemy_base.h"
#include "platform/fps_kit/fps_player.h"
#include "platform/fps_kit/player_input.h"
#include "platform/fps_kit/touch_controls.h"
#include "platform/physics/physics.h"
#include "platform/tactical_ai/soldier.h"
#include "platform/ui/ui.h"
#include "support/scene_fixture.h"

namespace {

constexpr float kRadius = 0.4f;      // the player's capsule in the gameplay scene
constexpr float kBoxMargin = 0.04f;  // Bullet's collision margin of a box

// A collider's world box: its axis-aligned bounds (rotations included) for placing the walks,
// and the box itself (centre, half sizes, rotation) for checking where the player ended.
struct Box {
  std::string path;
  vk::Vec3 lo, hi;  // world bounds
  vk::Vec3 centre, half;
  vk::Quat rotation;
  bool holdsFootprint(vk::Vec3 p, float r) const {         // the capsule's circle overlaps the box's plan
    vk::Vec3 d = rotation.conjugate().rotate(p - centre);  // in the box's own frame; boxes only turn about y
    float dx = std::max(std::abs(d.x) - half.x, 0.0f), dz = std::max(std::abs(d.z) - half.z, 0.0f);
    return dx * dx + dz * dz < r * r;
  }
};

Box boxOf(const vk::BoxCollider& c) {
  const vk::Transform& t = c.transform();
  vk::Vec3 s = t.lossyScale(), h{c.size.x * s.x / 2, c.size.y * s.y / 2, c.size.z * s.z / 2};
  vk::Vec3 centre = t.position() + t.rotation().rotate({c.center.x * s.x, c.center.y * s.y, c.center.z * s.z});
  Box b{c.gameObject().path(), centre, centre, centre, h, t.rotation()};
  for (int i = 0; i < 8; ++i) {
    vk::Vec3 p = centre + t.rotation().rotate({i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z});
    b.lo = {std::min(b.lo.x, p.x), std::min(b.lo.y, p.y), std::min(b.lo.z, p.z)};
    b.hi = {std::max(b.hi.x, p.x), std::max(b.hi.y, p.y), std::max(b.hi.z, p.z)};
  }
  return b;
}

bool onACharacter(const vk::GameObject& o) {
  for (const vk::Transform* t = &o.transform(); t; t = t->parent())
    if (t->gameObject().findComponent<vk::FpsPlayer>() || t->gameObject().findComponent<vk::Enemy>()) return true;
  return false;
}

struct GameplayWalk : vktest::SceneTest {
  GameplayWalk() : SceneTest(options()) {}
  static vk::EngineOptions options() {
    vk::EngineOptions o = vktest::engineOptions(1.0 / 60, 3);
    o.sceneDirs = {VARNOK_ASSETS "/scenes"};
    return o;
  }
  ~GameplayWalk() override { vk::playerInput() = {}; }
};

// Every solid collider the level holds, whatever props it has: the player walks at each side of
// each for ten seconds and ends outside it, on the ground or on top, and inside the level.
TEST_F(GameplayWalk, WalkingIntoEveryWallAndPropForTenSecondsLeavesThePlayerOutsideItAndInTheLevel) {
  ASSERT_EQ(engine->startScene("GamePlay"), "");
  frames(2);
  obj("Enemies").setActive(false);  // nobody shoots or dies meanwhile
  vk::GameObject& player = obj("FPS Player");
  std::vector<Box> solids;
  engine->forEachObject([&](vk::GameObject& o) {
    auto* c = o.findComponent<vk::BoxCollider>();
    if (c && o.activeInHierarchy() && c->enabled() && !c->isTrigger && !onACharacter(o)) solids.push_back(boxOf(*c));
  });
  // The ground: the widest solid whose top is where the player stands.
  auto ground = std::max_element(solids.begin(), solids.end(), [](const Box& a, const Box& b) {
    auto area = [](const Box& x) { return std::abs(x.hi.y) < 0.05f ? (x.hi.x - x.lo.x) * (x.hi.z - x.lo.z) : 0; };
    return area(a) < area(b);
  });
  ASSERT_NE(ground, solids.end());
  Box level = *ground;
  solids.erase(ground);
  ASSERT_GE(solids.size(), 7u) << "four walls and three crates at least";
  auto clear = [&](vk::Vec3 p) {
    if (p.x < level.lo.x + 1 || p.x > level.hi.x - 1 || p.z < level.lo.z + 1 || p.z > level.hi.z - 1) return false;
    return std::none_of(solids.begin(), solids.end(),
                        [&](const Box& b) { return b.holdsFootprint(p, kRadius + 0.3f); });
  };
  int walks = 0;
  for (const Box& target : solids) {
    vk::Vec3 centre = (target.lo + target.hi) * 0.5f;
    const vk::Vec3 sides[] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    for (vk::Vec3 side : sides) {
      vk::Vec3 half = (target.hi - target.lo) * 0.5f;
      vk::Vec3 start{centre.x + side.x * (half.x + 1.5f), 0, centre.z + side.z * (half.z + 1.5f)};
      if (!clear(start)) continue;
      player.transform().setPosition(start);
      player.transform().setEulerAngles({0, std::atan2(-side.x, -side.z) * vk::kRadToDeg, 0});
      vk::playerInput() = {};
      vk::playerInput().moveZ = 1;
      seconds(10);
      vk::playerInput() = {};
      vk::Vec3 p = player.transform().position();
      std::string where = "walking into " + target.path + " from " + std::to_string(side.x) + "," +
                          std::to_string(side.z) + ": ended at " + std::to_string(p.x) + " " + std::to_string(p.y) +
                          " " + std::to_string(p.z);
      for (const Box& b : solids) {
        bool besideIt = p.y + 1.8f <= b.lo.y + 0.01f || p.y >= b.hi.y - 0.01f;
        // Bullet rounds a box's corners by its collision margin (4 cm), so a capsule sliding round
        // a corner may settle that far into the sharp box this test draws.
        EXPECT_TRUE(besideIt || !b.holdsFootprint(p, kRadius - kBoxMargin)) << where << ", inside " << b.path;
      }
      EXPECT_TRUE(p.x > level.lo.x && p.x < level.hi.x && p.z > level.lo.z && p.z < level.hi.z) << where;
      EXPECT_GT(p.y, -0.01f) << where;
      ++walks;
    }
  }
  EXPECT_GE(walks, 16);
}

TEST_F(GameplayWalk, HoldingForwardForASecondWalksTheKitsSpeedAndTheStickAndPadAddUp) {
  ASSERT_EQ(engine->startScene("GamePlay"), "");
  frames(2);
  obj("Enemies").setActive(false);
  vk::GameObject& player = obj("FPS Player");
  auto& touch = on<vk::TouchControls>("Touch Controls");
  float speed = player.getComponent<vk::FpsPlayer>().moveSpeed;
  player.transform().setPosition({0, 0, 0});
  player.transform().setEulerAngles({0, 0, 0});
  vk::PlayerInput& in = vk::playerInput();
  in.moveZ = 1;  // the keyboard's forward
  frames(60);
  EXPECT_NEAR(player.transform().position().z, speed, 1e-3);

  // A finger on the move pad pushing right while the key still holds forward: both count.
  vk::UiBox pad = vk::layoutRect(on<vk::UiRect>("Touch Controls/Move Pad"), 1280, 720);
  float cx = pad.x + pad.width / 2, cy = pad.y + pad.height / 2;
  ASSERT_EQ(touch.fingerDown(7, cx + pad.width, cy, 1280, 720), vk::TouchControls::kNone) << "off the pad";
  ASSERT_EQ(touch.fingerDown(1, cx + 1, cy, 1280, 720), vk::TouchControls::kMove);
  touch.fingerMove(1, cx + pad.width, cy, 1280, 720);  // slid off the pad: it still steers it
  EXPECT_EQ(touch.fingerDown(2, cx - 10, cy, 1280, 720), vk::TouchControls::kNone) << "the pad keeps its finger";
  EXPECT_FLOAT_EQ(in.touchMoveX, 1);
  vk::Vec3 before = player.transform().position();
  frames(60);
  vk::Vec3 moved = player.transform().position() - before;
  EXPECT_NEAR(moved.x, speed / std::sqrt(2.0f), 1e-2) << "diagonal, no faster than one control alone";
  EXPECT_NEAR(moved.z, speed / std::sqrt(2.0f), 1e-2);
  in.moveZ = 0;
  touch.fingerUp(1);
  before = player.transform().position();
  frames(10);
  EXPECT_EQ(player.transform().position().x, before.x) << "the lifted finger lets the pad go";

  // The fire pad holds the trigger while the finger stays on it; the look area turns by the drag.
  vk::UiBox fire = vk::layoutRect(on<vk::UiRect>("Touch Controls/Fire Button"), 1280, 720);
  ASSERT_EQ(touch.fingerDown(3, fire.x + 5, fire.y + 5, 1280, 720), vk::TouchControls::kFire);
  frames(5);
  EXPECT_TRUE(in.firing());
  touch.fingerUp(3);
  EXPECT_FALSE(in.firing());
  ASSERT_EQ(touch.fingerDown(4, 800, 300, 1280, 720), vk::TouchControls::kLook);
  touch.fingerMove(4, 840, 300, 1280, 720);
  frames(1);
  EXPECT_NEAR(player.transform().eulerAngles().y, 40 * touch.lookDegreesPerPoint, 1e-3);
  touch.fingerUp(4);
}

// A small room: ground, a step, a crate, a raised floor with a ledge.
struct Room : vktest::SceneTest {
  Room() : SceneTest(vktest::engineOptions(1.0 / 60, 1)) {
    load(R"({"name": "Room", "objects": [
      {"name": "Ground", "position": [0, -0.5, 0], "scale": [40, 1, 40], "components": [{"type": "BoxCollider"}]},
      {"name": "Step", "position": [0, 0.15, 12], "scale": [4, 0.3, 16], "components": [{"type": "BoxCollider"}]},
      {"name": "Crate", "position": [6, 0.5, 5], "scale": [2, 1, 2], "components": [{"type": "BoxCollider"}]},
      {"name": "Shelf", "position": [-6, 1, 5], "scale": [4, 2, 4], "components": [{"type": "BoxCollider"}]},
      {"name": "Wall", "position": [12, 2, 12], "scale": [1, 4, 8], "components": [{"type": "BoxCollider"}]},
      {"name": "Key", "position": [16, 0, 12]},
      {"name": "Player", "components": [{"type": "FpsPlayer"},
          {"type": "CapsuleCollider", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0]}]},
      {"name": "Soldier", "position": [8, 0, 12], "components": [{"type": "Soldier", "keyPosition": "Key",
          "sightMask": 0}]}]})");
  }
  ~Room() override { vk::playerInput() = {}; }
  vk::Vec3 walk(vk::Vec3 from, float yaw, double s) {
    vk::GameObject& p = obj("Player");
    p.transform().setPosition(from);
    p.transform().setEulerAngles({0, yaw, 0});
    vk::playerInput().moveZ = 1;
    seconds(s);
    vk::playerInput() = {};
    return p.transform().position();
  }
};

TEST_F(Room, StepsAreClimbedCratesBlockAndLedgesAreFallenFrom) {
  struct Case {
    const char* what;
    vk::Vec3 from;
    float yaw;
    float wantY;  // where the player's feet end
    float maxZ;   // how far north it got (a blocked walk stops before the obstacle)
  } cases[] = {
      {"a 0.3 step is walked onto", {0, 0, 2}, 0, 0.3f, 100},
      {"a 1 m crate blocks", {6, 0, 2}, 0, 0, 4 - 0.39f},
      {"a 2 m shelf blocks", {-6, 0, 0}, 0, 0, 3 - 0.39f},
      {"walking off the shelf falls to the ground", {-6, 2, 5}, 0, 0, 100},
  };
  for (const Case& c : cases) {
    vk::Vec3 end = walk(c.from, c.yaw, 3);
    EXPECT_NEAR(end.y, c.wantY, 0.02) << c.what;
    EXPECT_LE(end.z, c.maxZ) << c.what;
    EXPECT_GT(end.z, c.from.z + 0.5f) << c.what << ": it moved at all";
  }
  // A jump rises and lands back where it stands.
  vk::GameObject& p = obj("Player");
  p.transform().setPosition({0, 0, -5});
  frames(2);
  vk::playerInput().jumpPressed = true;
  seconds(0.3);
  EXPECT_GT(p.transform().position().y, 0.5f);
  seconds(1.5);
  EXPECT_NEAR(p.transform().position().y, 0, 1e-3);
  EXPECT_TRUE(p.getComponent<vk::FpsPlayer>().grounded());
}

TEST_F(Room, ASoldierWalkingToAKeyPositionBehindAWallStopsAtTheWall) {
  seconds(10);
  vk::Vec3 s = obj("Soldier").transform().position();
  EXPECT_LT(s.x, 11.5f - 0.3f) << "it does not pass through the wall";
  EXPECT_NEAR(s.y, 0, 1e-3) << "it stands on the ground";
}

TEST(TouchLayout, AnchoredControlsKeepToTheirCornerInsideTheSafeMarginAtEveryAspect) {
  vk::UiRect r;
  r.width = 200;
  r.height = 100;
  r.x = 10;
  r.y = 20;
  struct Screen {
    int w, h;
  } screens[] = {{1280, 720}, {1920, 1080}, {2400, 1080}, {1600, 720}, {1024, 768}, {2048, 1536}};
  for (Screen s : screens) {
    float pt = std::min(s.w / 1280.0f, s.h / 720.0f);
    float margin = vk::kUiSafeMargin * pt;
    for (vk::UiAnchor a :
         {vk::UiAnchor::TopLeft, vk::UiAnchor::TopRight, vk::UiAnchor::BottomLeft, vk::UiAnchor::BottomRight}) {
      r.anchor = a;
      vk::UiBox b = vk::layoutRect(r, s.w, s.h);
      std::string at = std::to_string(s.w) + "x" + std::to_string(s.h) + " anchor " + std::to_string(int(a));
      EXPECT_NEAR(b.width, 200 * pt, 1e-3) << at << ": sized in points";
      bool right = a == vk::UiAnchor::TopRight || a == vk::UiAnchor::BottomRight;
      bool bottom = a == vk::UiAnchor::BottomLeft || a == vk::UiAnchor::BottomRight;
      float gapX = right ? s.w - (b.x + b.width) : b.x, gapY = bottom ? s.h - (b.y + b.height) : b.y;
      EXPECT_NEAR(gapX, margin + 10 * pt, 1e-2) << at;
      EXPECT_NEAR(gapY, margin + 20 * pt, 1e-2) << at;
    }
  }
}

}  // namespace
