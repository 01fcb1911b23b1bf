/*
 * Checks a component that fires a list of events, each after its own delay in game time. The
 * fixture loads a scene from text, and its run() helper steps the engine and pairs each probe call
 * with the time of the frame that made it, so tests compare whole schedules. The later tests build
 * scene text from small string helpers: the loader must refuse a loop that has no delay in it, and
 * a loop wired after loading must stop at the engine's limit on waiting routines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/engine_core.h"
#include "platform/engine/scene_loader.h"
#include "support/engine_fixture.h"
#include "zk/ZK_EventWithDelay.h"

namespace {

using ZK::Utils::ZK_EventWithDelay;

// One object with a probe and delayed entries of 2, 0.5 and 1 s that report 0, 1 and 2 to it.
struct EngineTestWithDelays : vktest::EngineTest {};

struct ZkDelayTest : vktest::EngineTest {
  ZK_EventWithDelay* delays = nullptr;
  ZkDelayTest() {
    auto r = vk::parseSceneText(R"({"name": "S", "objects": [{"name": "E", "components": [
        {"type": "ProbeComponent", "label": "x"},
        {"type": "ZK_EventWithDelay", "events": [
          {"delay": 2, "onDoEvent": [{"object": "E", "component": "ProbeComponent", "method": "takesInt", "arg": 0}]},
          {"delay": 0.5, "onDoEvent": [{"object": "E", "component": "ProbeComponent", "method": "takesInt", "arg": 1}]},
          {"delay": 1, "onDoEvent": [{"object": "E", "component": "ProbeComponent", "method": "takesInt", "arg": 2}]}]}]},
      {"name": "Empty", "components": [{"type": "ZK_EventWithDelay"}]}]})",
                                "delays.json");
    // A constructor cannot use ASSERT_*, so a scene that does not parse throws with the parser's
    // own message.
    if (!std::holds_alternative<vk::SceneFile>(r)) throw std::runtime_error(std::get<std::string>(r));
    engine.activate(std::get<vk::SceneFile>(r));
    delays = vk::findObject("E")->findComponent<ZK_EventWithDelay>();
    // The first frame and whatever it records are put behind before a test starts, so run()
    // reports just what the test caused.
    frames(1);
    vktest::journal().clear();
  }
  // Runs frames for `seconds` of game time; returns what fired, with the game time of its frame
  // measured from now.
  std::vector<std::pair<std::string, double>> run(double seconds) {
    std::vector<std::pair<std::string, double>> out;
    double t0 = engine.gameTime();
    // The 1e-9 keeps rounding in the summed clock from adding a frame: with steps of 0.1, run(0.3)
    // is the frames at 0, 0.1 and 0.2. The cap of 1000 ends the loop when game time stands still.
    for (int i = 0; i < 1000 && engine.gameTime() - t0 < seconds - 1e-9; ++i) {
      // Taken before the frame runs, because the frame advances the clock; read afterwards, each
      // time would be one step late.
      double at = engine.gameTime() - t0;
      size_t before = calls().size();
      engine.runFrame();
      auto c = calls();
      // Rounding to thousandths lets tests compare times with ==, although sums of frame steps are
      // slightly off.
      for (size_t k = before; k < c.size(); ++k) out.push_back({c[k], std::round(at * 1000) / 1000});
    }
    vktest::journal().clear();
    return out;
  }
  using Fired = std::vector<std::pair<std::string, double>>;
};

TEST_F(ZkDelayTest, EntriesFireInDelayOrderEachAfterItsOwnDelay) {
  delays->DoEvents();
  EXPECT_EQ(run(3), (Fired{{"x.int 1", 0.5}, {"x.int 2", 1}, {"x.int 0", 2}}));
}

// The second call comes at 0.3, when the first one's waits have 0.2, 0.7 and 1.7 left; its own are
// 0.5, 1 and 2. If it restarted the waits, just the later three would fire.
TEST_F(ZkDelayTest, NothingIsMergedOrCancelled) {
  delays->DoEvents();
  run(0.3);
  delays->DoEvents();
  EXPECT_EQ(
      run(3),
      (Fired{{"x.int 1", 0.2}, {"x.int 1", 0.5}, {"x.int 2", 0.7}, {"x.int 2", 1}, {"x.int 0", 1.7}, {"x.int 0", 2}}));
}

TEST_F(ZkDelayTest, DoEventStartsOneEntryAndIgnoresIndicesOutside) {
  delays->DoEvent(2);
  delays->DoEvent(3);   // the number of entries
  delays->DoEvent(-1);  // a caller error: nothing happens
  EXPECT_EQ(run(3), (Fired{{"x.int 2", 1}}));
  ZK_EventWithDelay& empty = *vk::findObject("Empty")->findComponent<ZK_EventWithDelay>();
  empty.DoEvents();
  empty.DoEvent(0);
  EXPECT_TRUE(run(3).empty());
}

TEST_F(ZkDelayTest, ATimeScaleOfZeroHoldsEveryPendingEntry) {
  delays->DoEvents();
  run(0.3);
  engine.setTimeScale(0);
  // Frames are stepped directly because run() waits for game time, which does not move here. The
  // pause leaves the remaining waits as they were: 0.5 - 0.3 = 0.2, and so on.
  for (int i = 0; i < 100; ++i) engine.runFrame();
  EXPECT_TRUE(calls().empty());
  engine.setTimeScale(1);
  EXPECT_EQ(run(3), (Fired{{"x.int 1", 0.2}, {"x.int 2", 0.7}, {"x.int 0", 1.7}}));
}

TEST_F(ZkDelayTest, TheDelayIsReadAtTheCallAndTheEventWhenTheWaitEnds) {
  delays->DoEvent(1);
  delays->DoEvent(2);
  // 0.2 of the 0.5 wait has passed, so 0.3 is left whatever the new delay says.
  run(0.2);
  delays->events[1].delay = 0.1f;                           // too late to shorten this wait
  delays->events[1].onDoEvent.listeners.at(0).fixed.i = 7;  // rewired while waiting
  delays->events.resize(2);                                 // entry 2 is gone: its wait fires nothing
  EXPECT_EQ(run(3), (Fired{{"x.int 7", 0.3}}));
}

TEST_F(ZkDelayTest, PendingEntriesEndWithTheirComponent) {
  delays->DoEvents();
  run(0.6);
  vk::destroy(*delays);
  EXPECT_TRUE(run(3).empty());
}

// ---- Delayed events that call one another --------------------------------------------------------

std::string delayedScene(const std::string& entries, const std::string& more = "") {
  // The text in more lands after object E inside the objects array, so it must bring its own
  // leading comma.
  return R"({"name": "S", "objects": [{"name": "E", "components": [{"type": "ProbeComponent", "label": "x"},
      {"type": "ZK_EventWithDelay", "events": [)" +
         entries + "]}]}" + more + "]}";
}
std::string entry(const std::string& delay, const std::string& listeners) {
  // An empty delay leaves the key out of the text, so the component's default applies.
  return R"({)" + (delay.empty() ? std::string() : R"("delay": )" + delay + ", ") + R"("onDoEvent": [)" + listeners +
         "]}";
}
const std::string kProbe = R"({"object": "E", "component": "ProbeComponent", "method": "takesInt", "arg": 1})";
const std::string kAgain = R"({"object": "E", "component": "ZK_EventWithDelay", "method": "DoEvents"})";
std::string doEvent(int i) {
  return R"({"object": "E", "component": "ZK_EventWithDelay", "method": "DoEvent", "arg": )" + std::to_string(i) + "}";
}

TEST(ZkDelayLoad, AZeroDelayLoopIsRefusedWhenTheSceneLoads) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> named;
  };
  const std::string button =
      R"(, {"name": "Go", "components": [{"type": "Button", "onClick": [{"object": "E", "method": "DoEvents"}]}]})";
  // In the third case the loop is entry 1 starting itself; entry 0 just reports to the probe. In
  // the fourth it runs from DoEvents through the button's press and onClick back to DoEvents, so
  // the loader has to follow calls across objects.
  for (const Case& c : std::vector<Case>{
           {"an entry of no delay that starts them all again",
            delayedScene(entry("0", kProbe + "," + kAgain)),
            {"object E, component ZK_EventWithDelay", "ZK_EventWithDelay.DoEvents on \"E\" fires events[0].onDoEvent",
             "again"}},
           {"an entry without a delay (0 by default)", delayedScene(entry("", kAgain)), {"events[0].onDoEvent"}},
           {"DoEvent of an entry that starts itself",
            delayedScene(entry("1", kProbe) + "," + entry("0", doEvent(1))),
            {"ZK_EventWithDelay.DoEvent(1) on \"E\" fires events[1].onDoEvent"}},
           {"through a button",
            delayedScene(entry("0", R"({"object": "Go", "method": "press"})"), button),
            {"Button.press on \"Go\" fires onClick", "ZK_EventWithDelay.DoEvents on \"E\""}},
       }) {
    SCOPED_TRACE(c.name);
    auto r = vk::parseSceneText(c.text, "delays.json");
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << "the scene loaded";
    for (const std::string& part : c.named)
      EXPECT_NE(std::get<std::string>(r).find(part), std::string::npos) << std::get<std::string>(r);
  }
  // A delay above 0 on one of its steps makes a loop a repeating timer, which loads; so does a
  // DoEvent of an entry that does not lead back.
  for (const std::string& text : {delayedScene(entry("0.5", kProbe + "," + kAgain)),
                                  delayedScene(entry("0", doEvent(1)) + "," + entry("0", kProbe))}) {
    auto r = vk::parseSceneText(text, "delays.json");
    // The message is built just on failure; on success r holds a SceneFile, and asking it for a
    // string would throw.
    EXPECT_TRUE(std::holds_alternative<vk::SceneFile>(r)) << std::get<std::string>(r);
  }
}

TEST_F(EngineTestWithDelays, ZeroDelayEventsThatStartOneAnotherAtRunTimeStayBounded) {
  // Two entries of no delay, each starting both again, wired at run time (a loop the file cannot
  // show): the waiting routines would double every frame. The component's routines stop at a
  // bound with one error line, and the frame goes on.
  auto r = vk::parseSceneText(delayedScene(entry("0", kProbe) + "," + entry("0", kProbe)), "delays.json");
  ASSERT_TRUE(std::holds_alternative<vk::SceneFile>(r)) << std::get<std::string>(r);
  engine.activate(std::get<vk::SceneFile>(r));
  frames(1);
  auto& delays = *vk::findObject("E")->findComponent<ZK_EventWithDelay>();
  const uint16_t again = uint16_t(vk::classInfoOf<ZK_EventWithDelay>().methodIndex("DoEvents"));
  for (auto& e : delays.events) e.onDoEvent.listeners.push_back(vk::Listener{delays.id(), again, false, {}});
  vktest::journal().clear();
  delays.DoEvents();
  size_t lastFrame = 0;
  // Without a bound the firing entries double from 2 in the first frame to 2^16 = 65,536 in the
  // sixteenth, so the last frame shows whether the bound held.
  for (int i = 0; i < 16; ++i) {
    size_t before = vktest::journal().size();
    engine.runFrame();
    lastFrame = vktest::journal().size() - before;
  }
  EXPECT_LE(lastFrame, 2 * vk::Engine::kMaxRoutinesPerComponent);  // 65,536 without a bound
  int capped = 0;
  // rfind from position 0 is a prefix test, so a line counts if it begins with error and also
  // names the waiting routines.
  for (auto& l : engine.trace().lines())
    capped += l.text.find("waiting routines") != std::string::npos && l.text.rfind("error", 0) == 0;
  EXPECT_EQ(capped, 1);
}

}  // namespace
