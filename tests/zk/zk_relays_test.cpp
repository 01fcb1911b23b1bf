/*
 * Checks two relay components that turn collider contacts into events for wired listeners, one for
 * trigger volumes and one for solid bodies. Contacts come from direct calls with hand-made
 * colliders or, in two tests, from the physics world. A probe component writes what its listeners
 * receive into one static list, which take() hands over and empties, so each expectation sees what
 * came since the last take. The final tests cover the relays' debug drawing and a box size helper.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine_core.h"
#include "platform/media/debug_draw.h"
#include "platform/physics/physics.h"
#include "support/engine_fixture.h"
#include "zk/ZK_Extensions.h"
#include "zk/ZK_SimpleCollision.h"
#include "zk/ZK_SimpleTrigger.h"

namespace {

using vk::ObjRef;
using vk::Vec3;
using ZK::ZK_SimpleCollision;
using ZK::ZK_SimpleTrigger;

// Listens to the relays' events and records what it is given, as "label.kind:NAME".
class RelayProbe : public vk::Component {
 public:
  // A probe has one label, read when the event runs, so wiring a second listener under a new label
  // renames the first one's records too.
  std::string label = "probe";
  static inline std::vector<std::string> seen;
  void got(vk::Collider& c) { seen.push_back(label + ".collider:" + c.gameObject().name); }
  void hit(vk::Collision& k) { seen.push_back(label + ".collision:" + k.gameObject()->name); }
  void ping() { seen.push_back(label + ".ping"); }
  // What the first trigger relay holds as `other` while the event runs.
  void peek() {
    auto* t = vk::findFirstComponent<ZK_SimpleTrigger>();
    seen.push_back(label + ".other:" + (t && t->other ? t->other->gameObject().name : "none"));
  }
  // The names given here are those listen() looks up. eventMethod marks a method that takes the
  // event's argument, method one that is called without it.
  static void describe(vk::ClassBuilder<RelayProbe>& c) {
    c.field("label", &RelayProbe::label)
        .eventMethod("got", &RelayProbe::got)
        .eventMethod("hit", &RelayProbe::hit)
        .method("ping", &RelayProbe::ping)
        .method("peek", &RelayProbe::peek);
  }
};
VK_REGISTER_COMPONENT(RelayProbe)

struct ZkRelayTest : vktest::EngineTest {
  using Seen = std::vector<std::string>;
  RelayProbe* probe = nullptr;
  ZkRelayTest() {
    RelayProbe::seen.clear();
    probe = &vk::createObject("Listener")->addComponent<RelayProbe>();
  }
  std::vector<std::string> errorLines() {
    std::vector<std::string> out;
    for (auto& l : engine.trace().lines())
      if (l.text.rfind("error", 0) == 0) out.push_back(l.text);
    return out;
  }
  // Wires the probe in code: the method is stored by its index in the class's table, and the
  // argument kind found there decides whether the event's own argument is passed (got, hit) or not
  // (ping, peek).
  template <class... A>
  void listen(vk::SceneEvent<A...>& event, const std::string& label, const char* method) {
    probe->label = label;
    const vk::ClassInfo& cls = vk::classOf(probe->id());
    vk::Listener l;
    l.target = probe->id();
    l.method = uint16_t(cls.methodIndex(method));
    l.fixed.kind = cls.methods[l.method].arg;
    l.passesEventArg = l.fixed.kind == vk::ArgKind::Dynamic;
    event.listeners.push_back(l);
  }
  ObjRef thing(const char* name, const char* tag = "Player", int layer = 0) {
    ObjRef o = vk::createObject(name);
    o->tag = tag;
    o->setLayer(layer);
    o->addComponent<vk::BoxCollider>();
    return o;
  }
  static vk::Collider& col(ObjRef o) { return *o->findComponent<vk::Collider>(); }
  static vk::Collision contact(ObjRef o) {
    vk::Collision k;
    k.collider = &col(o);
    return k;
  }
  // When wired, entry and exit get the same listener, so both record t.collider:NAME and the tests
  // tell them apart by order and count.
  ZK_SimpleTrigger& trigger(uint32_t mask, bool wire = true) {
    auto& t = vk::createObject("Volume")->addComponent<ZK_SimpleTrigger>();
    t.layerToDetect = mask;
    if (wire) {
      listen(t.onTriggerEnter, "t", "got");
      t.onTriggerExit.listeners = t.onTriggerEnter.listeners;
    }
    return t;
  }
  ZK_SimpleCollision& collision(uint32_t mask, int hitPoints) {
    auto& c = vk::createObject("Body")->addComponent<ZK_SimpleCollision>();
    c.layerToDetect = mask;
    c.HitPoints = hitPoints;
    return c;
  }
  static Seen take() {
    Seen s;
    s.swap(RelayProbe::seen);
    return s;
  }
};

// ---------------------------------------------------------------- the trigger relay

TEST_F(ZkRelayTest, TheDefaultTriggerNeverFiresAndGetsItsBoxAsATrigger) {
  vk::GameObject& o = *vk::createObject("Volume");
  auto& t = o.addComponent<ZK_SimpleTrigger>();
  vk::BoxCollider* box = o.findComponent<vk::BoxCollider>();
  ASSERT_NE(box, nullptr) << "the required box collider is added with the relay";
  // The box comes with the relay but turns into a trigger in the first frame, not at once.
  EXPECT_FALSE(box->isTrigger);
  EXPECT_TRUE(t.useFilter);
  EXPECT_EQ(t.tagsToDetect, std::vector<std::string>{"Player"});
  EXPECT_EQ(t.layerToDetect, 0u);
  EXPECT_FALSE(t.triggerStay);
  frames(1);
  EXPECT_TRUE(box->isTrigger);
  listen(t.onTriggerEnter, "t", "got");
  for (int layer = 0; layer < 32; ++layer) {
    ObjRef p = thing("P", "Player", layer);
    t.OnTriggerEnter(col(p));
    t.OnTriggerExit(col(p));
  }
  EXPECT_TRUE(take().empty()) << "no layer passes an empty mask";
  EXPECT_FALSE(t.inCollision);
  EXPECT_FALSE(t.other);
}

TEST_F(ZkRelayTest, TheLayerTestTakesEveryLayerWhoseBitIsSet) {
  auto& t = trigger(0);
  for (int layer : {0, 13, 31}) {
    ObjRef p = thing("P", "Player", layer);
    // Every bit except the body's own, so the Player tag alone must not pass. The second mask is
    // that one bit by itself.
    t.layerToDetect = ~(uint32_t{1} << layer);
    t.OnTriggerEnter(col(p));
    EXPECT_FALSE(t.inCollision) << layer;
    t.layerToDetect = uint32_t{1} << layer;
    t.OnTriggerEnter(col(p));
    EXPECT_TRUE(t.inCollision) << layer;
    t.OnTriggerExit(col(p));
    EXPECT_FALSE(t.inCollision) << layer;
    vk::destroy(p);
  }
  EXPECT_EQ(take(),
            (Seen{"t.collider:P", "t.collider:P", "t.collider:P", "t.collider:P", "t.collider:P", "t.collider:P"}));
  // The tag compares exactly.
  ObjRef lower = thing("lower", "player", 31);
  // The mask is still bit 31 from the last round, so the lower-case tag is what stops this one.
  t.OnTriggerEnter(col(lower));
  EXPECT_TRUE(take().empty());
}

TEST_F(ZkRelayTest, AFilteredTriggerHoldsOneColliderAtATime) {
  auto& t = trigger(1u << 5);
  ObjRef a = thing("A", "Player", 5), b = thing("B", "Player", 5);
  t.OnTriggerEnter(col(a));
  t.OnTriggerEnter(col(b));  // occupied: ignored
  t.OnTriggerExit(col(b));   // not the one inside: ignored
  EXPECT_EQ(take(), (Seen{"t.collider:A"}));
  EXPECT_EQ(t.other.get(), &col(a));
  // B is ignored again while A is inside, so A's exit leaves the relay empty. With other empty
  // there is nothing to compare B's exit with, and it passes.
  t.OnTriggerEnter(col(b));
  t.OnTriggerExit(col(a));
  EXPECT_FALSE(t.other);
  EXPECT_FALSE(t.inCollision);
  t.OnTriggerExit(col(b));  // accepted although its entry never fired
  EXPECT_EQ(take(), (Seen{"t.collider:A", "t.collider:B"}));
}

// The exit event runs before other is cleared; in the reverse order the probe would record none.
TEST_F(ZkRelayTest, ExitListenersStillSeeTheOldOther) {
  auto& t = trigger(1, false);
  listen(t.onTriggerExit, "t", "peek");
  ObjRef a = thing("A");
  t.OnTriggerEnter(col(a));
  t.OnTriggerExit(col(a));
  EXPECT_EQ(take(), (Seen{"t.other:A"}));
  EXPECT_FALSE(t.other);
}

// other reads absent once its object is gone, but inCollision is a plain flag that stays set until
// an exit is accepted.
TEST_F(ZkRelayTest, ADestroyedOtherReadsAbsentWhileInCollisionStays) {
  auto& t = trigger(1);
  ObjRef a = thing("A"), b = thing("B");
  t.OnTriggerEnter(col(a));
  vk::destroy(a);
  EXPECT_FALSE(t.other);
  EXPECT_TRUE(t.inCollision);
  t.OnTriggerExit(col(b));  // other absent: any matching exit is accepted
  EXPECT_FALSE(t.inCollision);
  t.OnTriggerEnter(col(b));
  EXPECT_EQ(take(), (Seen{"t.collider:A", "t.collider:B", "t.collider:B"}));
}

// With the filter off neither the mask of 0 nor the tags matter. other is overwritten on entry and
// emptied on exit, so it is empty after A leaves although B has not.
TEST_F(ZkRelayTest, WithoutTheFilterEveryEntryAndExitCounts) {
  auto& t = trigger(0);
  t.useFilter = false;
  ObjRef a = thing("A", "Untagged", 3), b = thing("B", "Enemy", 31);
  t.OnTriggerEnter(col(a));
  t.OnTriggerEnter(col(b));
  EXPECT_EQ(t.other.get(), &col(b)) << "the last one that entered";
  t.OnTriggerExit(col(a));
  EXPECT_FALSE(t.other) << "any exit empties it";
  EXPECT_EQ(take(), (Seen{"t.collider:A", "t.collider:B", "t.collider:A"}));
}

// Each call keeps its own half second; the second does not push back or replace the first.
// Listeners get whatever is inside when the time is up, not at the call, so the first firing has
// no collider and the second has A.
TEST_F(ZkRelayTest, TriggerEventWithoutColliderFiresHalfASecondAfterEachCall) {
  auto& t = trigger(1, false);
  listen(t.onTriggerEnter, "t", "got");
  listen(t.onTriggerEnter, "t", "ping");
  frames(1);                        // the clock now reads 0.1
  t.TriggerEventWithoutCollider();  // due at 0.6
  frames(2);
  t.TriggerEventWithoutCollider();  // at 0.3, due at 0.8
  EXPECT_TRUE(t.isInvoking("Func"));
  frames(3);  // the frames of 0.3, 0.4 and 0.5
  EXPECT_TRUE(take().empty());
  size_t errorsBefore = errorLines().size();
  frames(1);  // 0.6: nothing inside; the listener that takes the collider is given none and fails
  // The listener that fails stands first in the list, yet ping after it still runs.
  EXPECT_EQ(take(), (Seen{"t.ping"}));
  ASSERT_EQ(errorLines().size(), errorsBefore + 1);
  EXPECT_NE(errorLines().back().find("the event's argument is absent"), std::string::npos) << errorLines().back();
  ObjRef a = thing("A");
  t.OnTriggerEnter(col(a));
  take();
  frames(1);
  EXPECT_TRUE(take().empty());
  frames(1);  // 0.8: the second call, now with the collider inside
  EXPECT_EQ(take(), (Seen{"t.collider:A", "t.ping"}));
  EXPECT_FALSE(t.isInvoking("Func"));
  EXPECT_TRUE(t.inCollision);
  EXPECT_EQ(t.other.get(), &col(a)) << "Func changes neither inCollision nor other";
}

// The runner starts clear of the box, which spans -1 to 1, moves in, then out the far side. It
// spends two frames inside but gives one record, so staying there does not fire the entry event
// again.
TEST_F(ZkRelayTest, ThePhysicsWorldDeliversContactsToTheTrigger) {
  auto& t = trigger(1u << 8);
  t.gameObject().findComponent<vk::BoxCollider>()->size = {2, 2, 2};
  ObjRef m = vk::createObject("Runner");
  m->tag = "Player";
  m->setLayer(8);
  m->addComponent<vk::Rigidbody>().bodyType = vk::BodyType::Kinematic;
  m->addComponent<vk::SphereCollider>().radius = 0.25f;
  m->transform().setPosition({0, 0, -10});
  frames(2);
  m->transform().setPosition({0, 0, 0});
  frames(2);
  EXPECT_EQ(take(), (Seen{"t.collider:Runner"}));
  EXPECT_TRUE(t.inCollision);
  m->transform().setPosition({0, 0, 10});
  frames(2);
  EXPECT_EQ(take(), (Seen{"t.collider:Runner"}));
  EXPECT_FALSE(t.inCollision);
}

// ---------------------------------------------------------------- the collision relay

TEST_F(ZkRelayTest, TheDefaultCollisionFiresOnEveryContactAndKeepsItsBoxSolid) {
  vk::GameObject& o = *vk::createObject("Body");
  // Set as a trigger beforehand so that the first frame has something to turn back.
  o.addComponent<vk::BoxCollider>().isTrigger = true;
  auto& c = o.addComponent<ZK_SimpleCollision>();
  EXPECT_EQ(c.HitPoints, 0);
  EXPECT_FALSE(c.Debug);
  EXPECT_EQ(o.components().size(), 2u) << "a box collider already there is not doubled";
  frames(1);
  EXPECT_FALSE(o.findComponent<vk::BoxCollider>()->isTrigger);
  listen(c.onCollisionEnter, "in", "hit");
  listen(c.onCollisionExit, "out", "hit");
  vk::Collision crate = contact(thing("Crate", "Untagged", 4));
  // With 0 hit points the listeners run even for a contact that the filter rejects.
  c.OnCollisionEnter(crate);
  c.OnCollisionExit(crate);
  EXPECT_EQ(take(), (Seen{"out.collision:Crate", "out.collision:Crate"}));  // one probe, relabelled
  EXPECT_EQ(c.HitPoints, 0) << "rejected contacts spend nothing";
  EXPECT_FALSE(c.inCollision);
}

TEST_F(ZkRelayTest, AHitPointBudgetOfThreeFiresFromTheSecondAcceptedStart) {
  auto& c = collision(1u << 2, 3);
  listen(c.onCollisionEnter, "c", "hit");
  c.onCollisionExit.listeners = c.onCollisionEnter.listeners;
  vk::Collision p = contact(thing("P", "Player", 2));
  vk::Collision crate = contact(thing("Crate", "Untagged", 2));
  struct Step {
    bool start;
    vk::Collision* k;
    int hitPoints;
    bool fires;
  };
  // Each accepted start or end spends one point, and the listeners run once 0 or less is left: 3
  // goes to 2 and 1 in silence, then to 0 and -1 with an event. The crate has the right layer but
  // the wrong tag, so it spends nothing, yet its contacts still fire.
  for (Step s : {Step{true, &p, 2, false}, Step{false, &p, 1, false}, Step{true, &p, 0, true},
                 Step{false, &p, -1, true}, Step{true, &crate, -1, true}, Step{false, &crate, -1, true}}) {
    if (s.start)
      c.OnCollisionEnter(*s.k);
    else
      c.OnCollisionExit(*s.k);
    EXPECT_EQ(c.HitPoints, s.hitPoints);
    EXPECT_EQ(take().size(), s.fires ? 1u : 0u) << "after hit points " << s.hitPoints;
  }
}

TEST_F(ZkRelayTest, TheDebugLineIsWrittenForARejectedBodyToo) {
  auto& c = collision(0, 5);
  c.Debug = true;
  vk::Collision crate = contact(thing("Crate", "Untagged"));
  c.OnCollisionEnter(crate);
  c.OnCollisionExit(crate);
  EXPECT_EQ(traced("log"), (std::vector<std::string>{"log Crate Collision Enter", "log Crate Collision Exit"}));
  EXPECT_EQ(c.HitPoints, 5);
}

// The points show what was accepted: 10 goes to 9 for A's start, 8 for B's second start and 7 for
// B's end. Destroying A frees the relay without an exit, which is why B can then enter.
TEST_F(ZkRelayTest, TheCollisionRelaysOtherFollowsItsObjectsLife) {
  auto& c = collision(1, 10);
  ObjRef a = thing("A"), b = thing("B");
  vk::Collision ka = contact(a), kb = contact(b);
  c.OnCollisionEnter(ka);
  c.OnCollisionEnter(kb);  // occupied: not accepted
  EXPECT_EQ(c.HitPoints, 9);
  EXPECT_EQ(c.other->gameObject(), a);
  c.OnCollisionExit(kb);  // not the one in progress
  EXPECT_TRUE(c.inCollision);
  vk::destroy(a);
  EXPECT_TRUE(c.otherAbsent());
  c.OnCollisionEnter(kb);
  EXPECT_EQ(c.HitPoints, 8);
  EXPECT_EQ(c.other->gameObject(), b);
  c.OnCollisionExit(kb);
  EXPECT_FALSE(c.other);
  EXPECT_EQ(c.HitPoints, 7);
}

// The floor's top lies at -0.5 + 1 / 2 = 0, so the ball falls 1.5 units before its underside meets
// it. Resting there adds no second record, and the one start takes the hit points from 0 to -1.
TEST_F(ZkRelayTest, APhysicsContactReachesTheCollisionRelayWithItsRecord) {
  auto& c = collision(1, 0);
  c.gameObject().findComponent<vk::BoxCollider>()->size = {20, 1, 20};
  c.transform().setPosition({0, -0.5f, 0});
  listen(c.onCollisionEnter, "c", "hit");
  ObjRef ball = vk::createObject("Ball");
  ball->tag = "Player";
  ball->addComponent<vk::Rigidbody>();
  ball->addComponent<vk::SphereCollider>().radius = 0.5f;
  ball->transform().setPosition({0, 2, 0});
  frames(30);
  EXPECT_EQ(take(), (Seen{"c.collision:Ball"}));
  EXPECT_TRUE(c.inCollision);
  EXPECT_EQ(c.HitPoints, -1);
  EXPECT_EQ(vk::classOf(c.id()).field("other")->print(&c), "Ball");
}

// ---------------------------------------------------------------- gizmos and box size

TEST_F(ZkRelayTest, GizmosAreTranslucentUnitCubesOnTheTransformRedWhileOccupied) {
  auto& t = trigger(1);
  t.transform().setPosition({1, 2, 3});
  t.transform().localScale = {2, 4, 6};
  t.gameObject().findComponent<vk::BoxCollider>()->size = {10, 10, 10};  // plays no part
  auto& c = collision(1, 0);
  // Set by hand: the colour follows this flag, so no contact is needed to get a red cube.
  c.inCollision = true;
  vk::DebugDraw d;
  vk::collectDebugDraw(engine, d);
  ASSERT_EQ(d.boxes().size(), 2u);
  const vk::DebugDraw::Box& green = d.boxes()[0];
  EXPECT_TRUE(green.solid);
  EXPECT_EQ(green.color, (Vec3{0, 1, 0}));
  EXPECT_FLOAT_EQ(green.alpha, 0.2f);
  EXPECT_EQ(green.center, (Vec3{1, 2, 3}));
  // Half edges of a unit cube under the transform: the scale of 2, 4 and 6 gives 1, 2 and 3.
  EXPECT_EQ(green.halfX, (Vec3{1, 0, 0}));
  EXPECT_EQ(green.halfY, (Vec3{0, 2, 0}));
  EXPECT_EQ(green.halfZ, (Vec3{0, 0, 3}));
  EXPECT_EQ(d.boxes()[1].color, (Vec3{1, 0, 0}));
  EXPECT_FLOAT_EQ(d.boxes()[1].alpha, 0.2f);
}

// Size times the object's and the parent's scale, axis by axis: 1 * 1 * 2 = 2, 2 * 3 * 2 = 12 and
// 4 * 0.5 * 2 = 4. The result is in full edges, and center does not enter into it.
TEST_F(ZkRelayTest, BoxSizeIsTheBoxTimesTheWorldScale) {
  ObjRef parent = vk::createObject("Parent");
  parent->transform().localScale = {2, 2, 2};
  ObjRef o = vk::createObject("Box");
  o->transform().setParent(&parent->transform());
  o->transform().localScale = {1, 3, 0.5f};
  auto& box = o->addComponent<vk::BoxCollider>();
  box.size = {1, 2, 4};
  box.center = {5, 5, 5};
  EXPECT_EQ(ZK::ZK_Extensions::BoxSize(box), (Vec3{2, 12, 4}));
  EXPECT_THROW(ZK::ZK_Extensions::BoxSize(vk::Ref<vk::BoxCollider>()), std::invalid_argument);
}

}  // namespace
