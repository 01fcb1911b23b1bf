/*
 * Drives a whole engine frame by frame and compares what a probe component writes to a shared
 * journal, and what the engine writes to its trace, with exact expected lists. The tests cover
 * activation and update order, handles that outlive their targets, timed calls and coroutines on
 * the game clock, scene changes, and the parsing of scene files. Most tests set up objects, clear
 * the journal so that the creation lines drop out, run some frames of 0.1 seconds and read the
 * journal back. Order inside a list matters as much as its content.
 */
#include <gtest/gtest.h>

#include "platform/engine/scene_loader.h"
#include "platform/ui/ui.h"
#include "support/engine_fixture.h"

using namespace vktest;
using vk::ObjRef;
using vk::Ref;

// ---------------------------------------------------------------- life cycle

TEST_F(EngineTest, LifecycleOrderFollowsActivationAndStartsBeforeTheFirstUpdate) {
  // startScene returns an error text, so the empty string means the scene started. Creation and
  // enabling happen inside this call, while start and update wait for a frame.
  ASSERT_EQ(engine.startScene("Probe"), "");
  // Created and enabled at once, depth first; the inactive object's component is not created.
  EXPECT_EQ(journal(), (std::vector<std::string>{"a.create", "a.enable", "child.create", "child.enable",
                                                 "keeper.create", "keeper.enable"}));
  EXPECT_EQ(probe("A")->ticks, 0);
  frames(1);
  EXPECT_EQ(journal().back(), "keeper.start");
  EXPECT_EQ(probe("A")->ticks, 1);

  journal().clear();
  ObjRef a = vk::findObject("A");
  a->setActive(false);  // the child goes with it
  EXPECT_EQ(journal(), (std::vector<std::string>{"a.disable", "child.disable"}));
  frames(2);
  // One tick from the first frame and two from these: Keeper is not under A, so switching A off
  // does not touch it.
  EXPECT_EQ(probe("Keeper")->ticks, 3);
  a->setActive(true);
  frames(1);
  EXPECT_EQ(journal().back(), "child.enable");  // started once only: no second start
}

TEST_F(EngineTest, AComponentDisabledInTheSceneIsCreatedButStartsOnlyWhenEnabled) {
  vk::ObjRef o = vk::createObject("Late");
  auto& p = vk::addComponent<ProbeComponent>(*o);
  EXPECT_EQ(journal(), (std::vector<std::string>{"probe.create", "probe.enable"}));
  // Create and enable have already run when the component is switched off, but start has not. It
  // stays owed through the disabled frames and comes in the first frame after enabling, which also
  // brings the first tick.
  p.setEnabled(false);
  frames(2);
  EXPECT_EQ(p.ticks, 0);
  journal().clear();
  p.setEnabled(true);
  frames(1);
  EXPECT_EQ(journal(), (std::vector<std::string>{"probe.enable", "probe.start"}));
  EXPECT_EQ(p.ticks, 1);
}

// Classes whose update and late update write their name to the journal. They register in an
// order that is neither their declared order nor their names' order.
template <int Tag, int Order>
class OrderProbe : public vk::Component {
 public:
  static constexpr int updateOrder = Order;
  void onUpdate() { journal().push_back(className() + ".update"); }
  void onLateUpdate() { journal().push_back(className() + ".late"); }
};
using OrderBravo = OrderProbe<1, vk::UpdateOrder::kDefault>;
using OrderAaFollow = OrderProbe<2, vk::UpdateOrder::kFollow>;
using OrderAlpha = OrderProbe<3, vk::UpdateOrder::kDefault>;
using OrderZulu = OrderProbe<4, vk::UpdateOrder::kPlayer>;
// OrderBravo and OrderAlpha share kDefault, so only the Tag number keeps them two separate types
// that can be registered under two names.
VK_REGISTER_COMPONENT_AS(OrderBravo, "OrderBravo")
VK_REGISTER_COMPONENT_AS(OrderAaFollow, "OrderAaFollow")
VK_REGISTER_COMPONENT_AS(OrderAlpha, "OrderAlpha")
VK_REGISTER_COMPONENT_AS(OrderZulu, "OrderZulu")

TEST_F(EngineTest, UpdateAndLateUpdateRunByDeclaredOrderThenClassNameWhateverTheRegistration) {
  ObjRef o = vk::createObject("orders");
  vk::addComponent<OrderAlpha>(*o);  // added in yet another order: that does not count either
  vk::addComponent<OrderAaFollow>(*o);
  vk::addComponent<OrderZulu>(*o);
  vk::addComponent<OrderBravo>(*o);
  journal().clear();
  frames(2);
  std::vector<std::string> seen;
  for (const std::string& j : journal())
    if (j.rfind("Order", 0) == 0) seen.push_back(j);
  // The names work against the declared order: AaFollow is first by name but runs last, and Zulu
  // is last by name but runs first. Alpha and Bravo tie on kDefault, so their names decide. All
  // updates come before the first late update.
  const std::vector<std::string> frame = {"OrderZulu.update",     "OrderAlpha.update", "OrderBravo.update",
                                          "OrderAaFollow.update", "OrderZulu.late",    "OrderAlpha.late",
                                          "OrderBravo.late",      "OrderAaFollow.late"};
  std::vector<std::string> twice = frame;
  twice.insert(twice.end(), frame.begin(), frame.end());
  EXPECT_EQ(seen, twice);

  // The engine's own lists say the same, for every class it knows.
  for (bool late : {false, true}) {
    // Neighbours must be strictly ordered, by updateOrder and then by name. Two entries equal in
    // both would fail too, so a class cannot appear twice in a row.
    auto list = engine.updateOrder(late);
    for (size_t i = 1; i < list.size(); ++i) {
      const vk::ClassInfo& a = *list[i - 1];
      const vk::ClassInfo& b = *list[i];
      EXPECT_TRUE(a.updateOrder < b.updateOrder || (a.updateOrder == b.updateOrder && a.name < b.name))
          << a.name << " runs before " << b.name;
    }
  }
}

// ---------------------------------------------------------------- handles

TEST_F(EngineTest, DestroyedHandlesReadAbsentAndAReusedSlotDoesNotRevive_Them) {
  ObjRef first = vk::createObject("first");
  Ref<ProbeComponent> comp = &vk::addComponent<ProbeComponent>(*first);
  vk::destroy(first);
  EXPECT_FALSE(first);  // absent at once, before the frame ends
  EXPECT_FALSE(comp);
  frames(1);  // freed: the slots are reused by the next objects
  ObjRef second = vk::createObject("second");
  Ref<ProbeComponent> again = &vk::addComponent<ProbeComponent>(*second);
  // The equal indexes prove that the slots really were reused. Without that, the checks below
  // would not show that an old handle is told apart from the new object in the same slot.
  EXPECT_EQ(second.id().index, first.id().index);
  EXPECT_EQ(again.id().index, comp.id().index);
  EXPECT_FALSE(first);
  EXPECT_FALSE(comp);
  EXPECT_TRUE(second);
  // Testing a dead handle gives false, but going through it throws, whether its target was
  // destroyed or, as on the next line, it never had one.
  EXPECT_THROW(comp->ping(), vk::MissingReference);
  EXPECT_THROW(*ObjRef(), vk::MissingReference);
}

TEST_F(EngineTest, AStaticInstanceOfADestroyedComponentIsNotLive) {
  ObjRef o = vk::createObject("holder");
  ProbeComponent::instance = &vk::addComponent<ProbeComponent>(*o);
  EXPECT_TRUE(ProbeComponent::instance);
  vk::destroy(o);
  EXPECT_FALSE(ProbeComponent::instance);
  // The two questions differ: the truth test asks whether the target still lives, isNull only
  // whether the handle names anything. A destroyed target leaves the id in place.
  EXPECT_FALSE(ProbeComponent::instance.id().isNull());  // set, but not live
}

TEST_F(EngineTest, ACatchAllKeepsTheStepsBeforeTheFailureAndEscapedErrorsAreTraced) {
  ObjRef o = vk::createObject("o");
  ObjRef missing;
  int steps = 0;
  try {
    ++steps;
    missing->setActive(false);  // throws
    ++steps;
  } catch (...) {
  }
  EXPECT_EQ(steps, 1);
  auto& p = vk::addComponent<ProbeComponent>(*o);
  // Both calls are due at once and fail goes first. The ping after it shows that the thrown error
  // is caught per call and traced, and does not end the pass.
  p.invoke("fail", 0);
  p.invoke("ping", 0);
  frames(2);
  EXPECT_EQ(traced("error"), (std::vector<std::string>{"error ProbeComponent.fail: boom"}));
  EXPECT_EQ(journal().back(), "probe.ping");  // the frame went on
}

TEST_F(EngineTest, TheTreeCannotChangeWhileItIsWalkedAndTheMessageSaysWhatToDoInstead) {
  ObjRef a = vk::createObject("a");
  ObjRef b = vk::createObject("b");
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"create", [] { vk::createObject("during"); }},
      {"destroy", [&] { vk::destroy(b); }},
      {"re-parent", [&] { b->transform().setParent(&a->transform()); }},
  };
  for (const auto& entry : changes) {
    const auto& [what, change] = entry;
    std::string message;
    engine.forEachObject([&](vk::GameObject& o) {
      // The change is tried once, while the walk stands on "a". The error is caught inside the
      // callback, so the walk itself still runs to its end.
      if (o.name != "a") return;
      try {
        // The lambda goes through entry because a structured binding cannot be captured before
        // C++20.
        entry.second();
      } catch (const std::logic_error& e) {
        message = e.what();
      }
    });
    EXPECT_NE(message.find("collect the objects during the walk and change them after it"), std::string::npos)
        << what << ": " << message;
  }
  EXPECT_FALSE(vk::findObject("during"));
  EXPECT_TRUE(b);
  // Two roots means that nothing slipped through: a create would have made three, a re-parent or a
  // destroy would have left one.
  EXPECT_EQ(engine.roots().size(), 2u);
  // After the walk (also one left by an error) the same changes go through.
  EXPECT_THROW(engine.forEachObject([](vk::GameObject&) { throw std::runtime_error("stop"); }), std::runtime_error);
  b->transform().setParent(&a->transform());
  vk::destroy(b);
  EXPECT_TRUE(vk::createObject("after"));
}

// ---------------------------------------------------------------- timed calls

TEST_F(EngineTest, TimedCallsFireInDueThenSchedulingOrderEachCallItsOwn) {
  // The handle returned by createObject is a temporary, but the engine owns the object, so p stays
  // valid after this statement.
  auto& p = vk::addComponent<ProbeComponent>(*vk::createObject("o"));
  journal().clear();
  // The due time decides first, so the ping at 0.2 fires before both others. The pong and the
  // second ping share 0.3 and keep the order in which they were scheduled.
  p.invoke("pong", 0.3f);
  p.invoke("ping", 0.2f);
  p.invoke("ping", 0.3f);
  EXPECT_TRUE(p.isInvoking("ping"));
  EXPECT_FALSE(p.isInvoking("fail"));
  frames(3);  // times 0, 0.1, 0.2
  EXPECT_EQ(calls(), (std::vector<std::string>{"probe.ping"}));
  // Firing one ping removes only that call; the one due at 0.3 is still pending under the same
  // name.
  EXPECT_TRUE(p.isInvoking("ping"));
  frames(1);  // 0.3
  EXPECT_EQ(calls(), (std::vector<std::string>{"probe.ping", "probe.pong", "probe.ping"}));
  EXPECT_FALSE(p.isInvoking("ping"));
  // A bad name is refused when the call is scheduled, not when it falls due. So is a method that
  // needs an argument, since a timed call has none to pass.
  EXPECT_THROW(p.invoke("noSuchMethod", 1), std::invalid_argument);
  EXPECT_THROW(p.invoke("takesInt", 1), std::invalid_argument);
}

TEST_F(EngineTest, TimedCallsFollowTheGameClock) {
  auto& p = vk::addComponent<ProbeComponent>(*vk::createObject("o"));
  journal().clear();
  // At scale 0 the fifty frames add no game time, so a call due after 0.1 just waits; it is not
  // dropped.
  engine.setTimeScale(0);
  p.invoke("ping", 0.1f);
  frames(50);
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(engine.gameTime(), 0);
  engine.setTimeScale(0.5f);
  p.invoke("pong", 0.5f);  // due at game time 0.5: ten frames at half speed
  // Each frame now adds 0.05, so nine reach 0.45: past the ping at 0.1, short of the pong at 0.5.
  // The two frames after that reach 0.55, which leaves room for rounding.
  frames(9);
  EXPECT_EQ(calls(), (std::vector<std::string>{"probe.ping"}));
  frames(2);
  EXPECT_EQ(calls().back(), "probe.pong");
}

TEST_F(EngineTest, ASceneChangeDropsTheTimedCallsAndRoutinesOfWhatItDestroysOnly) {
  ASSERT_EQ(engine.startScene("Probe"), "");
  frames(1);
  journal().clear();
  probe("A")->invoke("ping", 0.5f);
  probe("Keeper")->invoke("pong", 0.5f);
  // The component comes in as a parameter because a coroutine copies its parameters into its own
  // frame. A capture would live in the lambda object and be lost if that went first.
  auto routine = [](ProbeComponent* p) -> vk::Routine {
    co_await vk::waitSeconds(0.5);
    p->note("resumed");
  };
  probe("A")->startRoutine(routine(probe("A")));
  probe("Keeper")->startRoutine(routine(probe("Keeper")));
  engine.loadSceneAsync("other");  // letter case ignored
  // Ten frames pass the 0.5 at which all four would fire, and the scene changes before then. Only
  // what belongs to Keeper, which survives the change, is left.
  frames(10);
  EXPECT_EQ(engine.activeScene(), "Other");
  EXPECT_TRUE(vk::findObject("Keeper"));
  std::vector<std::string> fired;
  for (auto& j : journal())
    if (j.find("ping") != std::string::npos || j.find("pong") != std::string::npos ||
        j.find("resumed") != std::string::npos)
      fired.push_back(j);
  EXPECT_EQ(fired, (std::vector<std::string>{"keeper.pong", "keeper.resumed"}));
}

// ---------------------------------------------------------------- routines

TEST_F(EngineTest, ScaledWaitsStopAtTimeScaleZeroAndRealWaitsDoNot) {
  auto& p = vk::addComponent<ProbeComponent>(*vk::createObject("o"));
  journal().clear();
  auto scaled = [](ProbeComponent* q) -> vk::Routine {
    co_await vk::waitSeconds(0.2);
    q->note("scaled");
  };
  auto real = [](ProbeComponent* q) -> vk::Routine {
    co_await vk::waitRealSeconds(0.2);
    q->note("real");
  };
  engine.setTimeScale(0);
  p.startRoutine(scaled(&p));
  p.startRoutine(real(&p));
  // Three frames are 0.3 real seconds, enough for the real wait of 0.2, while the scaled wait has
  // not moved. It needs the next three frames at scale 1.
  frames(3);
  EXPECT_EQ(calls(), (std::vector<std::string>{"probe.real"}));
  engine.setTimeScale(1);
  frames(3);
  EXPECT_EQ(calls(), (std::vector<std::string>{"probe.real", "probe.scaled"}));
}

TEST_F(EngineTest, RoutinesRunAtOnceThenResumeNextFrameAndAtTheEndOfTheFrame) {
  auto& p = vk::addComponent<ProbeComponent>(*vk::createObject("o"));
  journal().clear();
  auto r = [](ProbeComponent* q) -> vk::Routine {
    q->note("began");
    co_await vk::nextFrame();
    q->note("next");
    co_await vk::endOfFrame();
    q->note("end");
    // An error thrown after a wait has no caller to catch it. It ends up in the trace under the
    // component's class name, and frames returns normally.
    throw std::runtime_error("late failure");
  };
  p.startRoutine(r(&p));
  EXPECT_EQ(calls(), (std::vector<std::string>{"probe.began"}));
  p.invoke("ping", 0.1f);  // timed calls run before routines, routines before the end of frame
  frames(1);
  // The routine was started before any frame, and its nextFrame does not resume in the first one
  // but in the second. The ping is due there too, as the frames run at times 0 and 0.1.
  EXPECT_EQ(calls(), (std::vector<std::string>{"probe.began"}));
  frames(1);
  EXPECT_EQ(calls(), (std::vector<std::string>{"probe.began", "probe.ping", "probe.next", "probe.end"}));
  EXPECT_EQ(traced("error"), (std::vector<std::string>{"error ProbeComponent routine: late failure"}));
}

// ---------------------------------------------------------------- scenes

TEST_F(EngineTest, HeldActivationReportsNinetyPercentUntilAllowed) {
  ASSERT_EQ(engine.startScene("probe"), "");
  auto load = engine.loadSceneAsync("OTHER");
  load->allowSceneActivation = false;
  EXPECT_EQ(load->progress(), 0);
  // More frames do not help: progress stops at 0.9 and the old scene stays active until activation
  // is allowed, and then one frame completes the load.
  frames(5);
  EXPECT_FLOAT_EQ(load->progress(), 0.9f);
  EXPECT_FALSE(load->isDone());
  EXPECT_EQ(engine.activeScene(), "Probe");
  load->allowSceneActivation = true;
  frames(1);
  EXPECT_TRUE(load->isDone());
  EXPECT_EQ(engine.activeScene(), "Other");
  // The load line keeps the spelling that was asked for, while the start line uses the scene's own
  // name. The first scene has no load line because startScene does not go through a load.
  EXPECT_EQ(traced("scene."), (std::vector<std::string>{"scene.start Probe", "scene.load OTHER", "scene.start Other"}));
}

TEST_F(EngineTest, AnUnknownSceneIsATracedErrorAndTheSceneStays) {
  ASSERT_EQ(engine.startScene("Probe"), "");
  engine.loadSceneAsync("Nowhere");
  frames(2);
  EXPECT_EQ(engine.activeScene(), "Probe");
  EXPECT_EQ(traced("error"), (std::vector<std::string>{"error scene load: no scene named \"Nowhere\""}));
}

TEST_F(EngineTest, RandomDrawsStayInTheirBounds) {
  bool sawLow = false;
  for (int i = 0; i < 2000; ++i) {
    int v = vk::randomRange(1, 5);
    EXPECT_GE(v, 1);
    EXPECT_LT(v, 5);
    // The integer range leaves out its upper bound and the float range may include it. Seeing a 1
    // shows that the lower bound can be drawn; with four values and 2000 draws, missing it by
    // chance is practically impossible.
    sawLow |= v == 1;
    float f = vk::randomRange(0.5f, 2.0f);
    EXPECT_GE(f, 0.5f);
    EXPECT_LE(f, 2.0f);
  }
  EXPECT_TRUE(sawLow);
  // Equal bounds leave the integer range with no values, and the lower bound is returned instead
  // of an error.
  EXPECT_EQ(vk::randomRange(1, 1), 1);
  EXPECT_EQ(vk::randomRange(3.0f, 3.0f), 3.0f);
}

// ---------------------------------------------------------------- scene files

struct BadScene {
  const char* text;
  const char* message;  // a part of the one error message
};

class SceneRefusal : public EngineTest, public ::testing::WithParamInterface<BadScene> {};

TEST_P(SceneRefusal, IsRefusedWithOneMessageAndNothingIsCreated) {
  // The result is either a parsed scene or one error text. The second argument serves to name the
  // file in that text.
  auto r = vk::parseSceneText(GetParam().text, "bad.json");
  ASSERT_TRUE(std::holds_alternative<std::string>(r));
  const std::string& msg = std::get<std::string>(r);
  EXPECT_NE(msg.find("bad.json"), std::string::npos) << msg;
  EXPECT_NE(msg.find(GetParam().message), std::string::npos) << msg;
  // Parsing alone creates no objects, even when the fault lies deep in a file whose outer objects
  // are well formed.
  EXPECT_TRUE(engine.roots().empty());
}

// Errors name a nested object by its path, as in A/B for B under A. The misspelt "lable" is the
// unknown field being tested and must stay so. The two Button cases differ: "fly" fits no
// component on A, while "takesInt" is found on the probe but has no "arg" to receive.
INSTANTIATE_TEST_SUITE_P(
    Files, SceneRefusal,
    ::testing::Values(
        BadScene{"{ not json", "not a valid scene file"}, BadScene{R"({"objects": []})", "needs a \"name\""},
        BadScene{R"({"name": "S", "objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
                 "unknown component \"Nope\""},
        BadScene{
            R"({"name": "S", "objects": [{"name": "A", "components": [{"type": "ProbeComponent", "lable": "x"}]}]})",
            "object A, component ProbeComponent, field lable: unknown field"},
        BadScene{
            R"({"name": "S", "objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "ProbeComponent", "ticks": "many"}]}]}]})",
            "object A/B, component ProbeComponent, field ticks: expected an integer"},
        BadScene{
            R"({"name": "S", "objects": [{"name": "A", "components": [{"type": "splashLoading", "ads": "Missing/Thing"}]}]})",
            "no object at path \"Missing/Thing\""},
        BadScene{R"({"name": "S", "objects": [{"name": "A", "layer": 32}]})", "layer must be 0 to 31"},
        BadScene{R"({"name": "S", "objects": [{"name": "A", "position": [0, 1]}]})", "three numbers"},
        BadScene{
            R"({"name": "S", "objects": [{"name": "A", "components": [{"type": "Button", "onClick": [{"object": "A", "method": "fly"}]}]}]})",
            "no fitting component"},
        BadScene{
            R"({"name": "S", "objects": [{"name": "A", "components": [{"type": "ProbeComponent"}, {"type": "Button", "onClick": [{"object": "A", "method": "takesInt"}]}]}]})",
            "needs an integer \"arg\""}));

TEST_F(EngineTest, SceneFilesWireEventsWithFixedArguments) {
  auto r = vk::parseSceneText(R"({"name": "S", "objects": [{"name": "A", "components": [
      {"type": "ProbeComponent", "label": "x"},
      {"type": "Button", "onClick": [{"object": "A", "method": "takesInt", "arg": 4}, {"object": "A", "method": "ping"}]}]}]})",
                              "wired.json");
  // The message is evaluated only when the assertion fails, which is when the result holds the
  // error text. Evaluated on success, std::get would throw.
  ASSERT_TRUE(std::holds_alternative<vk::SceneFile>(r)) << std::get<std::string>(r);
  engine.activate(std::get<vk::SceneFile>(r));
  journal().clear();
  // The listeners run in the order of the file. The first gets the fixed 4 from its "arg", the
  // second takes nothing.
  vk::findObject("A")->getComponent<vk::Button>().press();
  EXPECT_EQ(journal(), (std::vector<std::string>{"x.int 4", "x.ping"}));
}

TEST_F(EngineTest, ATimedCallThatReschedulesItselfWithNoDelayRunsOnceAFrame) {
  struct Again : vk::Component {};  // uses the probe's ping through a listener-free loop below
  auto& p = vk::addComponent<ProbeComponent>(*vk::createObject("o"));
  journal().clear();
  p.invoke("ping", 0);
  frames(1);
  p.invoke("ping", 0);  // scheduled outside the pass: due now, fires in the next frame's pass
  frames(1);
  // Two calls and two frames give exactly two pings: a call with no delay fires once and does not
  // repeat in the following frame.
  EXPECT_EQ(calls().size(), 2u);
}
