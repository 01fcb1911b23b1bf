/*
 * Checks the physics components as the engine drives them: contact call-backs, the fixed-step
 * clock, ray queries, and the refusal of bad shapes by the loader and at run time. Tests build
 * objects with the fixture's helpers, run whole frames, then compare what the probes wrote into
 * one shared log. Changes to transforms and shapes reach the physics world in a frame's physics
 * phase, so a test runs a frame between such a change and its check.
 */
#include <gtest/gtest.h>

#include "platform/engine/scene_loader.h"
#include "platform/physics/physics.h"
#include "support/engine_fixture.h"

using namespace vktest;
using vk::ObjRef;
using vk::Ref;
using vk::Vec3;

namespace {

// Records the contact call-backs it receives as "label.kind:other", the other being the other
// collider's object name (and, for collisions, "/body:NAME" with the other party's object).
class ContactProbe : public vk::Component {
 public:
  std::string label = "contact";
  // One log for all probes, so a test can compare the order of the two sides' call-backs as well
  // as their content.
  static inline std::vector<std::string> seen;
  // Copies kept per probe, so contacts and normals can be examined after the call-back has
  // returned.
  std::vector<vk::Collision> records;

  void onTriggerEnter(vk::Collider& other) { seen.push_back(label + ".enter:" + other.gameObject().name); }
  void onTriggerExit(vk::Collider& other) { seen.push_back(label + ".exit:" + other.gameObject().name); }
  void onCollisionEnter(vk::Collision& c) { note("start", c); }
  void onCollisionExit(vk::Collision& c) { note("end", c); }
  // Names both the collider's object and the object of the other party. They differ when the
  // collider sits on a child of the body: "Shell/body:Ball".
  void note(const char* kind, vk::Collision& c) {
    records.push_back(c);
    seen.push_back(label + "." + kind + ":" + c.collider->gameObject().name + "/body:" + c.gameObject()->name);
  }
  static void describe(vk::ClassBuilder<ContactProbe>& c) { c.field("label", &ContactProbe::label); }
};
VK_REGISTER_COMPONENT(ContactProbe)

struct PhysicsEngineTest : EngineTest {
  // The log is static and outlives a test, so each test starts by emptying it.
  PhysicsEngineTest() { ContactProbe::seen.clear(); }

  // The position is a world position even with a parent: a child made at (0, 3, 0) under a parent
  // at (0, 3, 0) coincides with it.
  ObjRef object(const char* name, Vec3 at, ObjRef parent = {}) {
    ObjRef o(engine.createObject(name, parent.id()));
    o->transform().setPosition(at);
    return o;
  }
  ContactProbe& probe(ObjRef o, const char* label) {
    auto& p = o->addComponent<ContactProbe>();
    p.label = label;
    return p;
  }
  // `size` holds full edge lengths, so a box of size 2 reaches 1 to each side of its centre.
  vk::BoxCollider& box(ObjRef o, Vec3 size, bool trigger = false) {
    auto& b = o->addComponent<vk::BoxCollider>();
    b.size = size;
    b.isTrigger = trigger;
    return b;
  }
  vk::Rigidbody& body(ObjRef o, vk::BodyType type) {
    auto& rb = o->addComponent<vk::Rigidbody>();
    rb.bodyType = type;
    return rb;
  }
  // A kinematic mover with a small sphere: what sets off a volume.
  ObjRef mover(const char* name, Vec3 at) {
    ObjRef o = object(name, at);
    body(o, vk::BodyType::Kinematic);
    o->addComponent<vk::SphereCollider>().radius = 0.25f;
    probe(o, name);
    return o;
  }
  // Hands over the log and leaves it empty, so each check covers only what happened since the
  // previous `take()`.
  static std::vector<std::string> take() {
    std::vector<std::string> s;
    s.swap(ContactProbe::seen);
    return s;
  }
  using Seen = std::vector<std::string>;
};

TEST_F(PhysicsEngineTest, TeleportIntoAVolumeEntersOnceAndLeavesOnceOnBothSides) {
  ObjRef volume = object("Volume", {0, 0, 0});
  box(volume, {2, 2, 2}, true);
  probe(volume, "volume");
  ObjRef m = mover("m", {0, 0, -10});
  // The mover waits 10 units away, well clear of the volume, so the later entry can come only from
  // the teleport.
  frames(2);
  EXPECT_TRUE(take().empty());
  m->transform().setPosition({0, 0, 0});  // as the driver's `move` does
  frames(1);
  // A frame here is 0.1 s, about five fixed steps, yet each side hears of the entry once. The
  // comparison also fixes the order, volume first.
  EXPECT_EQ(take(), (Seen{"volume.enter:m", "m.enter:Volume"}));
  for (int i = 0; i < 30; ++i) {
    // The sphere reaches at most 0.5 + 0.25 = 0.75 from the centre, inside the volume's half size
    // of 1, so the overlap never breaks.
    m->transform().setPosition({0.5f * std::sin(float(i)), 0, 0});
    frames(1);
  }
  EXPECT_TRUE(take().empty()) << "staying inside for many frames reports nothing";
  m->transform().setPosition({0, 0, 10});
  frames(3);
  EXPECT_EQ(take(), (Seen{"volume.exit:m", "m.exit:Volume"}));
}

TEST_F(PhysicsEngineTest, TwoObjectsInOneVolumeEachEnterAndLeaveOnTheirOwn) {
  ObjRef volume = object("Volume", {0, 0, 0});
  box(volume, {4, 4, 4}, true);
  probe(volume, "volume");
  mover("a", {-1, 0, 0});
  ObjRef b = mover("b", {1, 0, 0});
  frames(2);  // the first frame is at game time 0: the first step comes with the second
  Seen s = take();
  EXPECT_EQ(std::count(s.begin(), s.end(), "volume.enter:a"), 1);
  EXPECT_EQ(std::count(s.begin(), s.end(), "volume.enter:b"), 1);
  // Two pairs with two sides each make four entries. The movers are 2 apart with radius 0.25, so
  // they add no contact of their own.
  EXPECT_EQ(s.size(), 4u);
  b->transform().setPosition({10, 0, 0});
  frames(2);
  EXPECT_EQ(take(), (Seen{"volume.exit:b", "b.exit:Volume"}));
}

// An exit is reported for moving out, not for ceasing to take part. Each round removes one party
// in a different way while the two overlap.
TEST_F(PhysicsEngineTest, DisablingDeactivatingOrDestroyingInsideEndsWithoutExit) {
  enum Way { DisableCollider, DeactivateObject, DestroyObject, DisableVolume };
  for (Way way : {DisableCollider, DeactivateObject, DestroyObject, DisableVolume}) {
    ObjRef volume = object("Volume", {0, 0, 0});
    vk::BoxCollider& trigger = box(volume, {2, 2, 2}, true);
    probe(volume, "volume");
    ObjRef m = mover("m", {0, 0, 0});
    frames(2);
    // The entry has to be seen first, otherwise the silence checked below would prove nothing.
    ASSERT_EQ(take().size(), 2u) << way;
    switch (way) {
      case DisableCollider:
        m->findComponent<vk::SphereCollider>()->setEnabled(false);
        break;
      case DeactivateObject:
        m->setActive(false);
        break;
      case DestroyObject:
        vk::destroy(m);
        break;
      case DisableVolume:
        trigger.setEnabled(false);
        break;
    }
    // Several frames, so that an exit reported late would be caught as well.
    frames(5);
    EXPECT_TRUE(take().empty()) << way;
    if (way == DeactivateObject) {
      m->setActive(true);  // back inside: a new entry
      frames(1);
      EXPECT_EQ(take(), (Seen{"volume.enter:m", "m.enter:Volume"}));
    }
    vk::destroy(volume);
    // In the DestroyObject round `m` already tests false here, so it is not destroyed a second
    // time.
    if (m) vk::destroy(m);
    frames(1);
    // Drops whatever the clean-up logged, so the next round starts with an empty log.
    take();
  }
}

TEST_F(PhysicsEngineTest, CollisionRecordsNameTheOtherPartyAndItsBodysObject) {
  // The ball's body is on "Ball"; its collider on the child "Shell". The floor has no body.
  ObjRef floor = object("Floor", {0, -0.5f, 0});
  box(floor, {20, 1, 20});
  ContactProbe& floorProbe = probe(floor, "floor");
  ObjRef ball = object("Ball", {0, 3, 0});
  vk::Rigidbody& rb = body(ball, vk::BodyType::Dynamic);
  ContactProbe& ballProbe = probe(ball, "ball");
  ObjRef shell = object("Shell", {0, 3, 0}, ball);
  shell->addComponent<vk::SphereCollider>().radius = 0.5f;
  // The collider finds the body on its parent object, and does so before any frame has run.
  EXPECT_EQ(shell->findComponent<vk::SphereCollider>()->attachedRigidbody(), Ref<vk::Rigidbody>(&rb));
  frames(30);  // 3 s of game time
  // The floor has no body, so its "/body:" part falls back to the collider's own object. Three
  // seconds include the landing and the rest after it, yet there is one start per side.
  EXPECT_EQ(take(), (Seen{"floor.start:Shell/body:Ball", "ball.start:Floor/body:Floor"}))
      << "both sides, the ball's through its body's object";
  ASSERT_EQ(floorProbe.records.size(), 1u);
  const vk::Collision& onFloor = floorProbe.records[0];
  EXPECT_EQ(onFloor.rigidbody, Ref<vk::Rigidbody>(&rb));
  ASSERT_FALSE(onFloor.contacts.empty());
  EXPECT_NEAR(onFloor.contacts[0].normal.y, -1, 1e-3) << "toward the floor, away from the ball";
  // The ball's record describes the floor, which has no Rigidbody, so the reference is empty while
  // the contacts are still filled in.
  EXPECT_FALSE(ballProbe.records[0].rigidbody);
  EXPECT_NEAR(ballProbe.records[0].contacts[0].normal.y, 1, 1e-3);
  // The floor's top lies at -0.5 + 0.5 = 0, so a sphere of radius 0.5 comes to rest with its
  // centre at 0.5. The child follows because it has no offset from the body's object.
  EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.05f) << "the body's pose is written back";
  EXPECT_NEAR(shell->transform().position().y, 0.5f, 0.05f);

  ball->transform().setPosition({0, 10, 0});
  frames(1);
  EXPECT_EQ(take(), (Seen{"floor.end:Shell/body:Ball", "ball.end:Floor/body:Floor"}));
  // An end record still names the other party but carries no contact points.
  EXPECT_TRUE(floorProbe.records.back().contacts.empty());
}

// One engine runs at a time, so this one does without the fixture's.
TEST(PhysicsClock, FixedStepsFollowTheGameClockNotTheFrameLength) {
  // Drops a ball from height 0 in an engine of its own and returns its height after one second of
  // game time, or after about twenty frames if the clock is stopped.
  auto heightAfterOneSecond = [](double dt, float timeScale) {
    vk::Engine e(EngineTest::options(dt));
    vk::installServices(e);
    ObjRef ball(e.createObject("Ball"));
    ball->addComponent<vk::Rigidbody>();
    ball->addComponent<vk::SphereCollider>();
    e.setTimeScale(timeScale);
    // The 1e-9 margin keeps rounding in the summed frame times from adding a frame. The limit of
    // 1000 ends the loop even if the clock fails to advance.
    for (int i = 0; i < 1000 && (timeScale == 0 ? i < 20 : e.gameTime() < 1.0 - 1e-9); ++i) e.runFrame();
    e.runFrame();  // the physics phase of the frame stamped 1 s
    return ball->transform().position().y;
  };
  float a = heightAfterOneSecond(0.1, 1);
  // Free fall gives 4.905 m. Fifty steps that advance velocity before position add up to 9.81 *
  // 0.0004 * 1275, about 5.00 m, so the tolerance has to cover the step error.
  EXPECT_NEAR(a, -0.5f * 9.81f, 0.15f);
  // Exact equality is intended: the same number of equal steps must give the same float, however
  // the frames divide the second.
  EXPECT_EQ(heightAfterOneSecond(1.0 / 60, 1), a) << "50 steps of 0.02 s either way";
  // Frames of 0.05 s at double speed advance the game clock by 0.1 s each, matching the first run.
  EXPECT_EQ(heightAfterOneSecond(0.05, 2), a);
  EXPECT_EQ(heightAfterOneSecond(0.1, 0), 0) << "a stopped clock runs no steps";
}

TEST_F(PhysicsEngineTest, RaysReportTheHitTransformAndFollowLayersAndTheTriggerSetting) {
  // An enemy whose body is on the root and whose hit box is a child on layer 13.
  ObjRef enemy = object("Enemy", {0, 0, 10});
  vk::Rigidbody& rb = body(enemy, vk::BodyType::Kinematic);
  ObjRef hitbox = object("Hitbox", {0, 1, 10}, enemy);
  hitbox->setLayer(13);
  auto& hb = box(hitbox, {1, 1, 1});
  ObjRef wall = object("Wall", {0, 1, 20});
  wall->setLayer(31);
  box(wall, {4, 4, 1});
  ObjRef volume = object("Volume", {0, 1, 5});
  box(volume, {1, 1, 1}, true);
  frames(1);

  // The mask has one bit per layer, so the trigger volume standing nearer on another layer is
  // passed over. The hit box's front face is at 10 - 0.5 = 9.5.
  auto hit = vk::raycast({0, 1, 0}, {0, 0, 1}, 100, 1u << 13);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, Ref<vk::Collider>(&hb));
  EXPECT_EQ(hit->rigidbody, Ref<vk::Rigidbody>(&rb));
  EXPECT_EQ(hit->transform.object(), enemy) << "the body's object, not the hit box's";
  EXPECT_NEAR(hit->distance, 9.5f, 1e-2);

  hit = vk::raycast({0, 1, 0}, {0, 0, 1}, 100, 1u << 31);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->transform.object(), wall) << "no body: the collider's own object";
  EXPECT_FALSE(vk::raycast({0, 1, 0}, {0, 0, 1}, 100, 1u << 5));

  EXPECT_TRUE(vk::raysHitTriggers());
  // With all layers allowed the volume at z = 5 is nearest. Once triggers are ignored, the same
  // ray goes on to the enemy behind it.
  EXPECT_EQ(vk::raycast({0, 1, 0}, {0, 0, 1}, 100, ~0u)->transform.object(), volume);
  vk::setRaysHitTriggers(false);
  EXPECT_EQ(vk::raycast({0, 1, 0}, {0, 0, 1}, 100, ~0u)->transform.object(), enemy);

  // Moved objects are carried in at the next frame's physics phase; enabling and disabling
  // take effect for rays at once.
  enemy->transform().setPosition({0, 0, 15});
  frames(1);
  EXPECT_NEAR(vk::raycast({0, 1, 0}, {0, 0, 1}, 100, 1u << 13)->distance, 14.5f, 1e-2);
  hb.setEnabled(false);
  EXPECT_FALSE(vk::raycast({0, 1, 0}, {0, 0, 1}, 100, 1u << 13));
  hb.setEnabled(true);
  // Deactivating the root also takes the collider on its child out of ray queries, with no frame
  // in between.
  enemy->setActive(false);
  EXPECT_FALSE(vk::raycast({0, 1, 0}, {0, 0, 1}, 100, 1u << 13));
  EXPECT_FALSE(vk::raycast({0, 1, 0}, {0, 0, 0}, 100, ~0u)) << "a zero direction hits nothing";
}

TEST_F(PhysicsEngineTest, SceneFilesRefuseBadColliderSizesWithTheLoadersMessage) {
  // `word` must appear in the loader's message. For the bad bodyType it is an accepted value
  // instead of the field's name, so the message has to tell the reader what may be written.
  struct Case {
    const char* component;
    const char* word;
  } cases[] = {
      {R"({"type": "BoxCollider", "size": [1, 0, 1]})", "size"},
      {R"({"type": "BoxCollider", "size": [1, -1, 1]})", "size"},
      {R"({"type": "SphereCollider", "radius": 0})", "radius"},
      {R"({"type": "CapsuleCollider", "height": -2})", "height"},
      {R"({"type": "CapsuleCollider", "direction": 3})", "direction"},
      {R"({"type": "Rigidbody", "mass": 0})", "mass"},
      {R"({"type": "Rigidbody", "bodyType": "floating"})", "kinematic"},
  };
  for (const Case& c : cases) {
    std::string text =
        std::string(R"({"name": "Bad", "objects": [{"name": "Crate", "components": [)") + c.component + "]}]}";
    auto result = vk::parseSceneText(text, "Bad.json");
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.component;
    const std::string& error = std::get<std::string>(result);
    EXPECT_NE(error.find(c.word), std::string::npos) << error;
    // The message must also name the object, so that the faulty entry can be found in a large
    // scene.
    EXPECT_NE(error.find("Crate"), std::string::npos) << error;
  }
  // A body placed beyond what a float holds is refused by the loader too.
  auto far = vk::parseSceneText(
      R"({"name": "Far", "objects": [{"name": "Crate", "position": [1e39, 0, 0],
          "components": [{"type": "Rigidbody"}, {"type": "BoxCollider"}]}]})",
      "Far.json");
  // The largest finite float is about 3.4e38, so 1e39 can't be stored as a coordinate.
  ASSERT_TRUE(std::holds_alternative<std::string>(far));
  EXPECT_NE(std::get<std::string>(far).find("position"), std::string::npos) << std::get<std::string>(far);

  auto good = vk::parseSceneText(
      R"({"name": "Good", "objects": [{"name": "Crate", "components": [
          {"type": "Rigidbody", "bodyType": "kinematic", "mass": 2},
          {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "direction": 2, "isTrigger": true}]}]})",
      "Good.json");
  // The streamed text is evaluated only if the check fails, and then the variant does hold the
  // error string.
  EXPECT_TRUE(std::holds_alternative<vk::SceneFile>(good)) << std::get<std::string>(good);
}

TEST_F(PhysicsEngineTest, ABadShapeSetByCodeIsReportedOnceAndKeepsTheLastGoodOne) {
  ObjRef crate = object("Crate", {0, 0, 10});
  auto& b = box(crate, {2, 2, 2});
  frames(1);
  // One zero edge makes the whole shape invalid. It is set directly on the component, so the
  // loader's checks don't apply.
  b.size = {0, 1, 1};
  frames(3);
  auto errors = traced("error");
  // Three frames ran with the bad size, but it is reported once, not once a frame.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("BoxCollider"), std::string::npos);
  // The old box of size 2 is still in place, with its front face at 10 - 1 = 9.
  EXPECT_NEAR(vk::raycast({0, 0, 0}, {0, 0, 1}, 100, ~0u)->distance, 9, 1e-2);
  b.size = {1, 1, 1};
  frames(1);
  // A valid size is taken up again after the failure: the front face moves to 10 - 0.5 = 9.5.
  EXPECT_NEAR(vk::raycast({0, 0, 0}, {0, 0, 1}, 100, ~0u)->distance, 9.5f, 1e-2);
}

}  // namespace
