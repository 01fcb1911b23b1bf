// The look detector and its tags: the marker's timing (one 0.8 s timer per showing, not restarted
// by later hits), layer 24 on every enable, the tag looked for on the rigid body's object, and the
// ray's defaults that detect nothing.
#include "combat/Detector.h"

#include <string>

#include "combat/DetectorTag.h"
#include "combat_fixture.h"
#include "zk/ZK_AttributeTable.h"

namespace {

// Player at the origin facing +z, camera 1.6 up; a tagged sign 5 ahead; an untagged post to the
// right (x = 5); a tagged crate whose collider is a child of its kinematic body, to the left.
std::string scene(float range, uint32_t mask) {
  return R"({"name": "Look", "objects": [
    {"name": "Player", "components": [{"type": "FpsPlayer", "cameraObject": "Player/Cam"},
        {"type": "Detector", "Range": )" +
         std::to_string(range) + R"(, "layerMask": )" + std::to_string(mask) + R"(}],
     "children": [{"name": "Cam", "tag": "MainCamera", "position": [0, 1.6, 0], "components": [{"type": "Camera"}]}]},
    {"name": "Sign", "position": [0, 1.6, 5], "components": [{"type": "BoxCollider"},
        {"type": "DetectorTag", "ActionObject": "Sign/Marker"}],
     "children": [{"name": "Marker", "active": false}]},
    {"name": "Post", "layer": 24, "position": [5, 1.6, 0], "components": [{"type": "BoxCollider"}]},
    {"name": "Crate", "position": [-5, 0, 0], "components": [{"type": "Rigidbody", "bodyType": "kinematic"},
        {"type": "DetectorTag", "ActionObject": "Crate/Marker"}],
     "children": [{"name": "Box", "layer": 24, "position": [0, 1.6, 0], "components": [{"type": "BoxCollider"}]},
                  {"name": "Marker", "active": false}]}]})";
}

constexpr uint32_t kLayer24 = 1u << 24;

struct DetectorTest : CombatTest {
  void face(float yaw) { obj("Player").transform().setEulerAngles({0, yaw, 0}); }
};

TEST_F(DetectorTest, TheFirstHitShowsTheMarkerAndOneTimerHidesItAfterTheLookLeaves) {
  load(scene(10, kLayer24));
  auto& tag = on<DetectorTag>("Sign");
  vk::GameObject& marker = obj("Sign/Marker");
  frames(1);
  EXPECT_TRUE(tag.IsVisible);
  frames(1);  // the show step may run before the look step within a frame
  EXPECT_TRUE(marker.activeSelf());
  double shownAt = vk::gameTime() - 2 * kDt;
  EXPECT_TRUE(tag.isInvoking("Deactivate"));

  frames(5);  // still looking: 0.35 s, the timer is not restarted
  face(90);   // look at the post instead
  double hiddenAt = runUntil([&] { return !marker.activeSelf(); }, 2);
  EXPECT_GT(hiddenAt - shownAt, 0.8 - 1e-6) << "not before the pending timer fires";
  EXPECT_LE(hiddenAt - shownAt, 0.8 + 2 * kDt + 1e-6) << "and not later than the frame after it";
  EXPECT_EQ(on<Detector>("Player").CurrentHitObject, "Post");
}

TEST_F(DetectorTest, SteadyLookingStaysShownThroughEveryTimerFiring) {
  load(scene(10, kLayer24));
  auto& tag = on<DetectorTag>("Sign");
  frames(1);
  int hidden = 0;
  bool was = true;
  for (int i = 0; i < 60; ++i) {  // three seconds of steady looking
    frames(1);
    if (was && !tag.IsVisible) ++hidden;
    was = tag.IsVisible;
    if (!tag.IsVisible) {
      EXPECT_FALSE(tag.isInvoking("Deactivate"));
    }
  }
  EXPECT_EQ(hidden, 0) << "a hit in the same frame as the timer sets it again, before the show step reads it";
  tag.Fade();  // a second Fade while one is pending changes nothing
  EXPECT_TRUE(tag.isInvoking("Deactivate"));
}

TEST_F(DetectorTest, ATagOnABodyIsFoundThroughTheBodyNotTheCollider) {
  load(scene(10, kLayer24));
  face(-90);
  frames(2);
  EXPECT_EQ(on<Detector>("Player").CurrentHitObject, "Crate");
  EXPECT_TRUE(on<DetectorTag>("Crate").IsVisible);
  EXPECT_TRUE(obj("Crate/Marker").activeSelf());
}

TEST_F(DetectorTest, AnUntaggedHitOnlyNamesTheObjectAndAMissKeepsTheName) {
  load(scene(10, kLayer24));
  face(90);
  frames(2);
  EXPECT_EQ(on<Detector>("Player").CurrentHitObject, "Post");
  face(180);  // nothing behind the player
  frames(2);
  EXPECT_EQ(on<Detector>("Player").CurrentHitObject, "Post");
  EXPECT_FALSE(on<DetectorTag>("Sign").IsVisible);
}

TEST_F(DetectorTest, DefaultsOrAMaskWithoutLayer24DetectNothing) {
  struct Case {
    float range;
    uint32_t mask;
  };
  for (Case c : {Case{0, kLayer24}, Case{10, 0}, Case{10, 1}}) {
    restart();
    load(scene(c.range, c.mask));
    frames(3);
    EXPECT_FALSE(on<DetectorTag>("Sign").IsVisible) << c.range << " " << c.mask;
    EXPECT_EQ(on<Detector>("Player").CurrentHitObject, std::nullopt);
  }
}

TEST_F(DetectorTest, EveryEnableMovesTheTaggedObjectAloneToLayer24) {
  load(scene(10, kLayer24));
  vk::GameObject& sign = obj("Sign");
  EXPECT_EQ(sign.layer(), 24);
  EXPECT_EQ(obj("Sign/Marker").layer(), 0) << "children keep their layers";
  auto& tag = on<DetectorTag>("Sign");
  sign.setLayer(3);
  tag.setEnabled(false);
  EXPECT_EQ(sign.layer(), 3);
  tag.setEnabled(true);
  EXPECT_EQ(sign.layer(), 24);
}

TEST_F(DetectorTest, TheShowStepOverrulesAnyoneElseEveryFrame) {
  load(scene(10, kLayer24));
  face(180);
  frames(1);
  obj("Sign/Marker").setActive(true);
  frames(1);
  EXPECT_FALSE(obj("Sign/Marker").activeSelf());
}

TEST(DetectorClass, HeaderAndToolbarTabs) {
  const vk::ClassInfo& info = vk::classInfoOf<Detector>();
  auto headers = ZK::attributesOf<ZK::ZK_ClassHeaderAttribute>(info);
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].header, "DETECT OBJECTS");
  EXPECT_FALSE(headers[0].openClose);
  auto objects = ZK::attributesOf<ZK::ZK_EditorToolbarAttribute>(info, "Objects");
  auto settings = ZK::attributesOf<ZK::ZK_EditorToolbarAttribute>(info, "Range");
  ASSERT_EQ(objects.size(), 1u);
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_EQ(objects[0].title, "Objects");
  EXPECT_EQ(settings[0].title, "Settings");
}

}  // namespace
