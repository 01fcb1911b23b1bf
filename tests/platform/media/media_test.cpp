/*
 * Exercises three media pieces through the engine: gizmo drawing, sound cues and the scene text of
 * a shape component. A probe component draws one box, or throws, when `collectDebugDraw` reaches
 * it, and the tests then read back the boxes and lines stored in `DebugDraw`. Sounds are caught by
 * putting a lambda in the global `soundPlayer()` slot. The shape test stops at parsing, so it
 * needs no engine.
 */
#include <gtest/gtest.h>

#include "platform/engine/scene_loader.h"
#include "platform/media/debug_draw.h"
#include "platform/media/shape_renderer.h"
#include "platform/media/sound.h"
#include "support/engine_fixture.h"

namespace {

class GizmoProbe : public vk::Component {
 public:
  bool explode = false;
  void onDrawGizmos(vk::DebugDraw& d) {
    // Throws before anything is drawn, so a failing probe adds no box of its own to the count.
    if (explode) throw std::runtime_error("bad gizmo");
    d.color = {0, 1, 0};
    d.setMatrix(transform());
    d.wireBox({0, 0.5f, 0}, {1, 1, 1});
  }
  static void describe(vk::ClassBuilder<GizmoProbe>& c) { c.field("explode", &GizmoProbe::explode); }
};
VK_REGISTER_COMPONENT(GizmoProbe)

void expectNear(vk::Vec3 a, vk::Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4);
  EXPECT_NEAR(a.y, b.y, 1e-4);
  EXPECT_NEAR(a.z, b.z, 1e-4);
}

TEST(DebugDraw, ShapesGoThroughTheMatrix) {
  vk::DebugDraw d;
  // The box passes through scale, then rotation, then position. Centre (0, 0, 1) doubles to (0, 0,
  // 2), turns to (2, 0, 0) and shifts to (3, 2, 3). The edges 1, 2, 4 are halved, then doubled, so
  // the half axes have lengths 1, 2, 4.
  d.matrix = {{1, 2, 3}, vk::fromEuler({0, 90, 0}), {2, 2, 2}};
  d.wireBox({0, 0, 1}, {1, 2, 4});
  ASSERT_EQ(d.boxes().size(), 1u);
  const auto& b = d.boxes()[0];
  expectNear(b.center, {3, 2, 3});  // local +Z turned onto world +X, doubled
  expectNear(b.halfX, {0, 0, -1});
  expectNear(b.halfY, {0, 2, 0});
  expectNear(b.halfZ, {4, 0, 0});
  d.resetMatrix();
  d.line({0, 0, 0}, {1, 0, 0});
  expectNear(d.lines()[0].b, {1, 0, 0});
}

using MediaEngineTest = vktest::EngineTest;

TEST_F(MediaEngineTest, GizmosComeFromLiveComponentsAndABadOneIsSkipped) {
  auto make = [](const char* name, bool explode) {
    vk::ObjRef o = vk::createObject(name);
    auto& g = vk::addComponent<GizmoProbe>(*o);
    g.explode = explode;
    return o;
  };
  make("Bad", true);
  vk::ObjRef good = make("Good", false);
  good->transform().localPosition = {5, 0, 0};
  // An inactive object and a disabled component are separate ways to be left out, so both are
  // tried.
  make("Hidden", false)->setActive(false);
  make("Off", false)->findComponent<GizmoProbe>()->setEnabled(false);
  vk::DebugDraw d;
  vk::collectDebugDraw(engine, d);
  ASSERT_EQ(d.boxes().size(), 1u);
  expectNear(d.boxes()[0].center, {5, 0.5f, 0});
  expectNear(d.boxes()[0].color, {0, 1, 0});
  EXPECT_EQ(traced("error").size(), 1u);
}

TEST_F(MediaEngineTest, ASoundSourcePlaysEachTimeItIsShownAndHeadlessIsSilent) {
  std::vector<vk::SoundCue> heard;
  vk::soundPlayer() = [&](vk::SoundCue c, float) { heard.push_back(c); };
  vk::ObjRef o = vk::createObject("Fanfare");
  auto& s = vk::addComponent<vk::SoundSource>(*o);
  o->setActive(false);
  s.sound = vk::SoundCue::Hit;
  o->setActive(true);
  o->setActive(false);
  o->setActive(true);
  // Completion comes from adding the component while its object was active, before `sound` was
  // changed. The two activations after that each play Hit, and hiding plays nothing.
  EXPECT_EQ(heard, (std::vector<vk::SoundCue>{vk::SoundCue::Completion, vk::SoundCue::Hit, vk::SoundCue::Hit}));
  // The lambda refers to the local `heard`, so it has to leave the global slot before this test
  // returns.
  vk::soundPlayer() = nullptr;
  EXPECT_NO_THROW(vk::playSound(vk::SoundCue::Shot));
}

TEST(ShapeRenderer, SceneFilesNameShapesAndColours) {
  auto ok = vk::parseSceneText(R"({"name": "S", "objects": [{"name": "A", "components": [
      {"type": "ShapeRenderer", "shape": "Capsule", "color": [1, 0, 0], "alpha": 0.5}]}]})",
                               "s.json");
  EXPECT_TRUE(std::holds_alternative<vk::SceneFile>(ok));
  auto bad = vk::parseSceneText(R"({"name": "S", "objects": [{"name": "A", "components": [
      {"type": "ShapeRenderer", "shape": "Cone"}]}]})",
                                "s.json");
  ASSERT_TRUE(std::holds_alternative<std::string>(bad));
  EXPECT_NE(std::get<std::string>(bad).find("field shape: expected one of: Box, Sphere, Capsule, Plane"),
            std::string::npos)
      << std::get<std::string>(bad);
}

}  // namespace
