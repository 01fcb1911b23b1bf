// Draws real frames through OpenGL; needs a display (CI runs these under Xvfb with Mesa's
// software renderer) and skips without one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "host/headless/driver.h"
#include "host/window/arm_model.h"
#include "host/window/font.h"
#include "host/window/model.h"
#include "host/window/png.h"
#include "host/window/renderer.h"
#include "host/window/scene_view.h"
#include "host/window/window.h"
#include "platform/engine/scene_loader.h"
#include "platform/tactical_ai/animator.h"
#include "platform/ui/ui.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

namespace {

constexpr vk::Rgba kSky{0.25f, 0.5f, 0.85f, 1};
constexpr vk::Rgba kRed{0.9f, 0.1f, 0.1f, 1};
constexpr vk::Rgba kPanel{0.1f, 0.6f, 0.2f, 1};

class Render : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!vk::Window::displayAvailable()) return;
    std::string error;
    vk::WindowConfig cfg;
    cfg.width = 320;
    cfg.height = 240;
    cfg.hidden = true;
    cfg.vsync = false;
    window_ = vk::Window::open(cfg, error).release();
    ASSERT_TRUE(window_) << error;
    std::string tried;
    auto path = vk::findFont(tried);
    std::unique_ptr<vk::Font> font = path ? vk::Font::load(*path, error) : nullptr;
    renderer_ = vk::Renderer::create(window_->isGles(), std::move(font), error).release();
    ASSERT_TRUE(renderer_) << error;
  }
  static void TearDownTestSuite() {
    delete renderer_;
    delete window_;
    renderer_ = nullptr;
    window_ = nullptr;
  }
  void SetUp() override {
    if (!window_) GTEST_SKIP() << "no display";
  }

  // A camera at the origin looking along +Z, a box 5 ahead.
  void frame(int boxes, float canvasDistance = 0) {
    vk::Renderer& r = *renderer_;
    r.beginFrame(width, height, kSky);
    r.setCamera({{0, 0, 0}, {}, 60, 0.3f, 100});
    for (int i = 0; i < boxes; ++i)
      r.drawShape(vk::Shape::Box, vk::trsMatrix({float(i % 7) * 0.01f, 0, 5}, vk::fromEuler({20, 30, 0}), {1, 1, 1}),
                  kRed);
    r.beginLayer(canvasDistance);
    r.fillRect({10, 10, 60, 40}, kPanel);
    r.strokeRect({10, 10, 60, 40}, {1, 1, 1, 1}, 2);
    if (canvasDistance > 0) r.fillRect({0, 0, float(width), float(height)}, kPanel);
    r.beginLayer();
    r.drawText({0, 180, float(width), 60}, "Level 1", {32, vk::Align::Center, vk::Align::Center}, {1, 1, 1, 1});
    r.endFrame();
    ASSERT_TRUE(r.readPixels(px, w, h));
    ASSERT_EQ(w, width);
    ASSERT_EQ(h, height);
    if (const char* dir = std::getenv("VARNOK_TEST_SHOTS")) {
      std::string error;
      vk::writePng(std::string(dir) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png", w,
                   h, px.data(), error);
    }
  }
  const uint8_t* at(int x, int y) const { return &px[size_t((y * w + x) * 4)]; }
  // A model file handed to the renderer: its handle (-1 when it cannot be read), and its nodes
  // in the rest pose in `nodes`.
  static int addModelFile(const std::filesystem::path& file, std::vector<vk::Mat4>& nodes) {
    std::string error;
    auto model = vk::loadModel(file, error);
    EXPECT_TRUE(model) << error;
    if (!model) return -1;
    vk::nodeMatrices(*model, vk::restPose(*model), nodes);
    return renderer_->addModel(*model);
  }
  static bool near(const uint8_t* p, vk::Rgba c, int tol = 6) {
    return std::abs(p[0] - int(c.r * 255 + 0.5f)) <= tol && std::abs(p[1] - int(c.g * 255 + 0.5f)) <= tol &&
           std::abs(p[2] - int(c.b * 255 + 0.5f)) <= tol;
  }

  static inline vk::Window* window_ = nullptr;
  static inline vk::Renderer* renderer_ = nullptr;
  int width = 320, height = 240;
  std::vector<uint8_t> px;
  int w = 0, h = 0;
};

TEST_F(Render, ShapesPanelsAndTextLandWhereTheyShould) {
  frame(1);
  EXPECT_TRUE(near(at(300, 20), renderer_->skyAt(300, 20)));
  EXPECT_TRUE(near(at(40, 30), kPanel));
  EXPECT_TRUE(near(at(11, 11), {1, 1, 1, 1}));  // the outline
  const uint8_t* c = at(160, 120);
  EXPECT_GT(c[0], 60);  // a lit red face, darker or lighter but red
  EXPECT_LT(c[1], c[0] / 2);
  EXPECT_LT(c[2], c[0] / 2);
  int ink = 0;
  for (int y = 180; y < 240; ++y)
    for (int x = 0; x < 320; ++x) ink += at(x, y)[0] > 200 && at(x, y)[1] > 200 && at(x, y)[2] > 200;
  EXPECT_GT(ink, 100) << "the label drew nothing";
  EXPECT_TRUE(renderer_->hasFont());
}

// Frames go straight into the window unless kept for reading after the swap: both ways give
// the same picture (depth included: a canvas behind the box hides behind it), and a kept frame
// reads the same after the window has swapped.
TEST_F(Render, AFrameKeptForAfterTheSwapIsTheFrameDrawnStraightToTheWindow) {
  renderer_->setWindowSize(window_->width(), window_->height());
  frame(3, 20);
  std::vector<uint8_t> straight = px;
  renderer_->keepFrames(true);
  frame(3, 20);
  std::vector<uint8_t> kept = px;
  window_->swap();
  std::vector<uint8_t> afterSwap;
  EXPECT_TRUE(renderer_->readPixels(afterSwap, w, h));
  renderer_->keepFrames(false);
  renderer_->setWindowSize(0, 0);
  EXPECT_TRUE(straight == kept);
  EXPECT_TRUE(kept == afterSwap);
  EXPECT_TRUE(near(at(300, 200), kPanel));
  EXPECT_GT(at(160, 120)[0], 60);  // the box, in front of the canvas
  EXPECT_LT(at(160, 120)[1], at(160, 120)[0] / 2);
}

TEST_F(Render, DrawCallsDoNotGrowWithTheNumberOfShapes) {
  // Each drawn until its shadow casters have settled into the shadow cache, so that both count
  // the same shadow draws.
  for (int i = 0; i < 5; ++i) frame(1);
  int one = renderer_->stats().drawCalls;
  for (int i = 0; i < 5; ++i) frame(300);
  EXPECT_EQ(renderer_->stats().drawCalls, one);
  EXPECT_EQ(renderer_->stats().shapes, 300);
}

// A ground under the camera and a box floating above the view, whose shadow falls on the
// ground in view. Once settled the casters come from the shadow cache; the frames must not show
// it: the same as drawn directly, and a moved caster's shadow moves at once.
TEST_F(Render, TheShadowCacheShowsTheSameShadowsAndAMovedCastersShadowMovesAtOnce) {
  auto draw = [&](float boxX) {
    vk::Renderer& r = *renderer_;
    r.beginFrame(width, height, kSky);
    r.setCamera({{0, 1.7f, 0}, {}, 60, 0.3f, 100});
    r.drawShape(vk::Shape::Box, vk::trsMatrix({0, -0.05f, 12}, {}, {40, 0.1f, 40}), {0.7f, 0.7f, 0.7f, 1});
    r.drawShape(vk::Shape::Box, vk::trsMatrix({boxX, 9, 6}, {}, {2, 2, 2}), kRed);
    r.endFrame();
    std::vector<uint8_t> out;
    EXPECT_TRUE(r.readPixels(out, w, h));
    return out;
  };
  auto differing = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i += 4)
      for (size_t c = 0; c < 3; ++c)
        if (std::abs(int(a[i + c]) - int(b[i + c])) > tolerance) {
          ++n;
          break;
        }
    return n;
  };
  draw(-20);  // something else first: the next frame meets its casters for the first time
  std::vector<uint8_t> direct = draw(0);
  std::vector<uint8_t> cached;
  for (int i = 0; i < 5; ++i) cached = draw(0);
  EXPECT_EQ(renderer_->stats().shadowCasters, 0);
  EXPECT_EQ(renderer_->stats().cachedCasters, 2);
  EXPECT_EQ(differing(direct, cached, 1), 0);

  std::vector<uint8_t> moved = draw(3);
  EXPECT_GT(differing(cached, moved, 20), 200) << "the shadow stayed where the box was";
  std::vector<uint8_t> settled;
  for (int i = 0; i < 5; ++i) settled = draw(3);
  EXPECT_EQ(differing(moved, settled, 1), 0) << "the cache kept the box's old shadow";

  // A caster that keeps moving is drawn each frame over the cache, the one standing still stays
  // cached, and no shadow of where the moving one was is left behind.
  std::vector<uint8_t> moving;
  for (int i = 1; i <= 5; ++i) moving = draw(3 + 0.3f * float(i));
  EXPECT_EQ(renderer_->stats().shadowCasters, 1);
  EXPECT_EQ(renderer_->stats().cachedCasters, 1);
  for (int i = 0; i < 5; ++i) settled = draw(4.5f);
  EXPECT_EQ(renderer_->stats().shadowCasters, 0);
  EXPECT_EQ(differing(moving, settled, 1), 0) << "a moving caster's earlier shadows stayed";
}

// Among settled casters (a shape and a model), one small box that moves: each frame only the
// texels round where it was are put back from the shadow cache, not the whole map, and once it
// stands still nothing is.
TEST_F(Render, OnlyWhereACasterMovedIsPutBackFromTheShadowCache) {
  std::vector<vk::Mat4> nodes;
  int handle = addModelFile(std::filesystem::path(VARNOK_ASSETS) / "models/crate_small.glb", nodes);
  ASSERT_GE(handle, 0);
  auto draw = [&](float boxX) {
    vk::Renderer& r = *renderer_;
    r.beginFrame(width, height, kSky);
    r.setCamera({{0, 1.7f, 0}, {}, 60, 0.3f, 100});
    r.drawShape(vk::Shape::Box, vk::trsMatrix({0, -0.05f, 12}, {}, {40, 0.1f, 40}), {0.7f, 0.7f, 0.7f, 1});
    r.drawModel(handle, vk::trsMatrix({-2, 0, 8}, {}, {1, 1, 1}), nodes, {1, 1, 1, 1}, true);
    r.drawShape(vk::Shape::Box, vk::trsMatrix({boxX, 1, 6}, {}, {0.5f, 0.5f, 0.5f}), kRed);
    r.endFrame();
    return renderer_->stats().restoredTexels;
  };
  for (int i = 0; i < 6; ++i) draw(0);
  EXPECT_EQ(draw(0), 0) << "nothing moves: the cache is sampled as it is";
  for (int i = 1; i <= 4; ++i) {
    int restored = draw(0.2f * float(i));
    if (i < 3) continue;  // the first frames of a move have no earlier movers to put back
    EXPECT_GT(restored, 0);
    EXPECT_LT(restored, 20000) << "the whole map was put back";
  }
}

// The shipped crate: one textured part. Its copies in view share one draw, and so do its shadow
// casters; copies behind the camera are not drawn at all.
TEST_F(Render, CopiesOfAModelPartShareOneDrawAndOnlyThoseInViewAreDrawn) {
  std::vector<vk::Mat4> nodes;
  int handle = addModelFile(std::filesystem::path(VARNOK_ASSETS) / "models/crate_small.glb", nodes);
  ASSERT_GE(handle, 0);
  auto draw = [&](int ahead, int behind, vk::Rgba tint) {
    vk::Renderer& r = *renderer_;
    r.beginFrame(width, height, kSky);
    r.setCamera({{0, 0, 0}, {}, 60, 0.3f, 100});
    for (int i = 0; i < ahead; ++i)
      r.drawModel(handle, vk::trsMatrix({float(i % 5) * 0.01f, -0.5f, 4 + float(i / 5) * 0.01f}, {}, {1, 1, 1}), nodes,
                  tint, true);
    for (int i = 0; i < behind; ++i)
      r.drawModel(handle, vk::trsMatrix({float(i), 0, -3}, {}, {1, 1, 1}), nodes, tint, true);
    r.endFrame();
    ASSERT_TRUE(r.readPixels(px, w, h));
  };
  draw(1, 0, {1, 1, 1, 1});
  const vk::FrameStats one = renderer_->stats();
  EXPECT_EQ(one.models, 1);
  EXPECT_EQ(one.shadowCasters, 1);
  const uint8_t* wood = at(160, 120);
  EXPECT_GT(wood[0], wood[2] + 20) << "the crate's own texture: brown";
  draw(20, 20, {0.1f, 1, 0.1f, 1});
  const vk::FrameStats many = renderer_->stats();
  EXPECT_EQ(many.drawCalls, one.drawCalls);
  EXPECT_EQ(many.models, 20) << "the 20 behind the camera are left out";
  EXPECT_GE(many.shadowCasters, 20);
  const uint8_t* tinted = at(160, 120);
  EXPECT_GT(tinted[1], tinted[0] + 20) << "every copy keeps its tint";
}

// A skinned model is drawn where its joints are: in view when posed in front of the camera,
// left out when they are behind it.
TEST_F(Render, ASkinnedModelOutOfViewIsLeftOut) {
  vktest::TempDir dir("varnok_render_arm");
  vktest::writeArm(dir.path / "arm.glb", "wave");
  std::vector<vk::Mat4> nodes;
  int handle = addModelFile(dir.path / "arm.glb", nodes);
  ASSERT_GE(handle, 0);
  auto drawn = [&](float z) {
    vk::Renderer& r = *renderer_;
    r.beginFrame(width, height, kSky);
    r.setCamera({{0, 1, 0}, {}, 60, 0.3f, 100});
    r.drawModel(handle, vk::trsMatrix({0, 0, z}, {}, {1, 1, 1}), nodes, {1, 1, 1, 1}, true);
    r.endFrame();
    return r.stats().models;
  };
  EXPECT_EQ(drawn(4), 1);
  EXPECT_EQ(drawn(-4), 0);
}

// A character far away is drawn with its model's far body alone, one near with its full body
// alone; a model without a far body is drawn whole at any distance.
TEST_F(Render, AFarCharacterIsDrawnWithItsFarBody) {
  std::string error;
  auto enemy = vk::loadModel(std::filesystem::path(VARNOK_ASSETS) / "models/enemy.glb", error);
  ASSERT_TRUE(enemy) << error;
  size_t body = 0, far = 0;
  for (const vk::ModelPrimitive& p : enemy->primitives) {
    ASSERT_GE(p.node, 0);
    (enemy->nodes[size_t(p.node)].name == "Enemy_far" ? far : body) += p.indices.size() / 3;
  }
  ASSERT_GT(far, 0u);
  ASSERT_LT(far, body);
  vktest::TempDir dir("varnok_render_far");
  vktest::writeArm(dir.path / "arm.glb", "wave");
  auto arm = vk::loadModel(dir.path / "arm.glb", error);
  ASSERT_TRUE(arm) << error;
  int handles[2] = {renderer_->addModel(*enemy), renderer_->addModel(*arm)};
  std::vector<vk::Mat4> nodes[2];
  vk::nodeMatrices(*enemy, vk::restPose(*enemy), nodes[0]);
  vk::nodeMatrices(*arm, vk::restPose(*arm), nodes[1]);
  auto triangles = [&](int which, float z) {
    vk::Renderer& r = *renderer_;
    r.beginFrame(width, height, kSky);
    r.setCamera({{0, 1, 0}, {}, 60, 0.3f, 100});
    r.drawModel(handles[which], vk::trsMatrix({0, 0, z}, {}, {1, 1, 1}), nodes[which], {1, 1, 1, 1}, true);
    r.endFrame();
    return r.stats().triangles;
  };
  // 240 pixels high, 60 degrees: a metre spans 69 pixels 3 m away, 3.5 pixels 60 m away.
  EXPECT_EQ(triangles(0, 3), body);
  EXPECT_EQ(triangles(0, 60), far);
  EXPECT_EQ(triangles(1, 3), triangles(1, 60));
}

TEST_F(Render, ACameraCanvasHidesBehindNearerShapesAnOverlayDoesNot) {
  frame(1, 20);  // the canvas fills the screen 20 units away, behind the box
  EXPECT_TRUE(near(at(300, 20), kPanel));
  EXPECT_GT(at(160, 120)[0], 60);
  EXPECT_LT(at(160, 120)[1], 40);
  frame(1, 2);  // now in front of the box
  EXPECT_TRUE(near(at(160, 120), kPanel));
}

TEST_F(Render, TheFrameFollowsAWindowSizeChange) {
  width = 200;
  height = 100;
  frame(1);
  EXPECT_TRUE(near(at(190, 5), renderer_->skyAt(190, 5)));
  std::vector<uint8_t> png = vk::encodePng(w, h, px.data());
  EXPECT_GT(png.size(), 50u);
}

// The scene view over a real engine: what it draws and where the buttons it drew can be pressed.
struct SceneViewTest : vktest::EngineTest {
  void SetUp() override {
    if (!vk::Window::displayAvailable()) GTEST_SKIP() << "no display";
    if (!gpu) {
      std::string error;
      vk::WindowConfig cfg;
      cfg.width = 640;
      cfg.height = 360;
      cfg.hidden = true;
      window = vk::Window::open(cfg, error).release();
      ASSERT_TRUE(window) << error;
      std::string tried;
      auto path = vk::findFont(tried);
      gpu = vk::Renderer::create(window->isGles(), path ? vk::Font::load(*path, error) : nullptr, error).release();
      ASSERT_TRUE(gpu) << error;
    }
  }
  void load(const char* json) {
    auto r = vk::parseSceneText(json, "view.json");
    ASSERT_TRUE(std::holds_alternative<vk::SceneFile>(r)) << std::get<std::string>(r);
    engine.activate(std::get<vk::SceneFile>(r));
  }
  vk::ComponentId button(const char* path) { return vk::objectAtPath(path)->findComponent<vk::Button>()->id(); }
  static inline vk::Window* window = nullptr;
  static inline vk::Renderer* gpu = nullptr;
};

TEST_F(SceneViewTest, CanvasesStackBySortingOrderAndTheTopButtonTakesThePointer) {
  load(R"({"name": "S", "objects": [
      {"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera", "background": [0, 0, 0.5]}]},
      {"name": "Low", "components": [{"type": "Canvas", "sortingOrder": 1}], "children": [
        {"name": "Under", "components": [{"type": "UiRect", "x": 0, "y": 0, "width": 640, "height": 360},
                                         {"type": "Image", "color": [0, 1, 0]}, {"type": "Button"}]}]},
      {"name": "High", "components": [{"type": "Canvas", "sortingOrder": 2}], "children": [
        {"name": "Over", "components": [{"type": "UiRect", "x": 0, "y": 0, "width": 320, "height": 180},
                                        {"type": "Image", "color": [1, 0, 0]}, {"type": "Button"}]},
        {"name": "Off", "components": [{"type": "UiRect", "x": 640, "y": 0, "width": 320, "height": 180},
                                       {"type": "Button", "interactable": false}]}]}]})");
  // 1280 x 720 reference units on a 1280 x 720 frame: scale 1.
  vk::SceneView view = vk::drawScene(engine, *gpu, 1280, 720, {});
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(gpu->readPixels(px, w, h));
  auto at = [&](int x, int y) { return &px[size_t((y * w + x) * 4)]; };
  EXPECT_GT(at(100, 100)[0], 240);   // "Over" on top
  EXPECT_GT(at(500, 300)[1], 240);   // "Under" around it
  EXPECT_GT(at(1000, 600)[2], 100);  // the sky beyond both
  EXPECT_EQ(vk::buttonAt(engine, view, 100, 100), button("High/Over"));
  EXPECT_EQ(vk::buttonAt(engine, view, 500, 300), button("Low/Under"));
  EXPECT_TRUE(vk::buttonAt(engine, view, 700, 100).isNull()) << "a button that cannot be pressed still covers";
  EXPECT_TRUE(vk::buttonAt(engine, view, 1000, 600).isNull());

  vk::findObject("Over")->setActive(false);
  view = vk::drawScene(engine, *gpu, 640, 360, {});  // half the size: the reference screen shrinks
  EXPECT_EQ(vk::buttonAt(engine, view, 50, 50), button("Low/Under"));
  EXPECT_TRUE(vk::buttonAt(engine, view, 330, 50).isNull());
}

TEST_F(SceneViewTest, DebugDrawingOutlinesTriggersOnlyWhenAskedFor) {
  load(R"({"name": "D", "objects": [
      {"name": "Eye", "tag": "MainCamera", "position": [0, 1, -5], "components": [{"type": "Camera", "background": [0, 0, 0]}]},
      {"name": "Zone", "position": [0, 1, 0], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [3, 3, 3]}]}]})");
  // The near face's top edge lies 1.5 above the eye, 3.5 ahead: about row 93 of 720.
  auto yellowNearTopEdge = [&](bool debug) {
    vk::SceneViewOptions o;
    o.debugDraw = debug;
    vk::drawScene(engine, *gpu, 1280, 720, o);
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(gpu->readPixels(px, w, h));
    int found = 0;
    for (int y = 80; y < 106; ++y) {
      const uint8_t* p = &px[size_t((y * w + 640) * 4)];
      found += p[0] > 200 && p[1] > 150 && p[2] < 80;
    }
    return found;
  };
  EXPECT_EQ(yellowNearTopEdge(false), 0);
  EXPECT_GT(yellowNearTopEdge(true), 0);
}

TEST_F(SceneViewTest, SolidCollidersShowWhereNoShapeIsGivenButNeverAroundTheViewer) {
  load(R"({"name": "C", "objects": [
      {"name": "Body", "position": [0, 1, -5], "components": [{"type": "CapsuleCollider"}],
       "children": [{"name": "Eye", "tag": "MainCamera", "components": [{"type": "Camera", "background": [0, 0, 0]}]}]},
      {"name": "Wall", "position": [0, 1, 0], "components": [{"type": "BoxCollider"}]},
      {"name": "Zone", "position": [2, 1, 0], "components": [{"type": "BoxCollider", "isTrigger": true}]},
      {"name": "Painted", "position": [-2, 1, 0], "components": [{"type": "BoxCollider"},
                                                                 {"type": "ShapeRenderer", "color": [0, 0, 1]}]}]})");
  vk::drawScene(engine, *gpu, 1280, 720, {});
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(gpu->readPixels(px, w, h));
  auto at = [&](int x, int y) { return &px[size_t((y * w + x) * 4)]; };
  const uint8_t* wall = at(640, 360);
  EXPECT_GT(wall[0], 40);  // grey: lit, all channels alike
  EXPECT_NEAR(wall[0], wall[1], 12);
  EXPECT_NEAR(wall[1], wall[2], 12);
  const uint8_t* zone = at(640 + 277, 360);  // 2 right at 5 ahead: 2/5 of 692 px
  EXPECT_LT(zone[0] + zone[1] + zone[2], 10) << "a trigger is not drawn";
  const uint8_t* painted = at(640 - 277, 360);
  EXPECT_GT(painted[2], 2 * painted[0] + 10) << "its own shape and colour win";
}

TEST_F(SceneViewTest, ACharacterInCoverIsDrawnDucked) {
  load(R"({"name": "K", "objects": [
      {"name": "Eye", "tag": "MainCamera", "position": [0, 1, -5], "components": [{"type": "Camera", "background": [0, 0, 0]}]},
      {"name": "Soldier", "components": [{"type": "Animator", "body": "Soldier/Body"}],
       "children": [{"name": "Body", "children": [
         {"name": "Torso", "position": [0, 1, 0], "scale": [0.6, 2, 0.4],
          "components": [{"type": "ShapeRenderer", "color": [0.9, 0.9, 0.9]}]}]}]}]})");
  // The head of a standing soldier (1.8 up, 5 ahead) is about 100 px above the centre.
  auto headShows = [&] {
    vk::drawScene(engine, *gpu, 1280, 720, {});
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(gpu->readPixels(px, w, h));
    return px[size_t((255 * w + 640) * 4)] > 100;
  };
  EXPECT_TRUE(headShows());
  vk::findObject("Soldier")->getComponent<vk::Animator>().setBool("Cover", true);
  EXPECT_FALSE(headShows()) << "ducked: the top of the body is lower";
}

}  // namespace

namespace {

// The arm's triangle hangs on its forearm: in the bind pose it lies left of the elbow as the
// camera sees it (the file's +X is the world's -X), and the "death" clip, played once and held,
// swings it over to the right. Only the vertex shader's skinning moves it there.
TEST_F(SceneViewTest, ASkinnedModelIsPosedOnTheGameClock) {
  vktest::TempDir dir("varnok_arm");
  vktest::writeArm(dir.path / "arm.glb", "death");
  std::string json = R"({"name": "A", "objects": [
      {"name": "Eye", "tag": "MainCamera", "position": [0, 1.4, -4], "components": [{"type": "Camera", "background": [0, 0, 0]}]},
      {"name": "Arm", "components": [{"type": "ModelRenderer", "clip": "death", "model": ")" +
                     (dir.path / "arm.glb").string() + R"("}]}]})";
  load(json.c_str());
  auto sides = [&] {
    vk::drawScene(engine, *gpu, 1280, 720, {});
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    EXPECT_TRUE(gpu->readPixels(px, w, h));
    // Row of 1.2 up (a little under the eye), a third of a unit either side of the elbow.
    auto lit = [&](int x) {
      const uint8_t* p = &px[size_t((400 * w + x) * 4)];
      return p[0] + p[1] + p[2] > 60;
    };
    return std::pair{lit(640 - 55), lit(640 + 55)};
  };
  EXPECT_EQ(sides(), std::pair(true, false)) << "the bind pose";
  for (int i = 0; i < 15; ++i) engine.runFrame();  // 1.5 s: the clip has ended and holds
  EXPECT_EQ(sides(), std::pair(false, true)) << "the clip's last frame";
}

}  // namespace
