// Scene-wired events that fire one another in a loop: a loop a scene file shows is refused when
// it loads, naming the events and objects; one made at run time is cut with one error line that
// names where, the frame goes on; and a chain that ends on its own is untouched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine_core.h"
#include "platform/engine/scene_loader.h"
#include "platform/ui/ui.h"
#include "support/engine_fixture.h"

namespace {

struct SceneEventLoop : vktest::EngineTest {
  void load(const std::string& objects) {
    auto r = vk::parseSceneText(R"({"name": "S", "objects": [)" + objects + "]}", "loop.json");
    if (!std::holds_alternative<vk::SceneFile>(r)) throw std::runtime_error(std::get<std::string>(r));
    engine.activate(std::get<vk::SceneFile>(r));
    frames(1);
  }
  std::vector<std::string> errors() {
    std::vector<std::string> out;
    for (auto& l : engine.trace().lines())
      if (l.text.rfind("error", 0) == 0) out.push_back(l.text);
    return out;
  }
};

std::string button(const std::string& name, const std::vector<std::string>& presses) {
  std::string listeners;
  for (const std::string& p : presses)
    listeners += std::string(listeners.empty() ? "" : ",") + R"({"object": ")" + p +
                 R"(", "component": "Button", "method": "press"})";
  return R"({"name": ")" + name + R"(", "components": [{"type": "Button", "onClick": [)" + listeners + "]}]}";
}

std::string scene(const std::string& objects) { return R"({"name": "S", "objects": [)" + objects + "]}"; }

TEST(SceneEventLoad, ALoopOfEventsIsRefusedWhenTheSceneLoads) {
  struct Case {
    const char* name;
    std::string objects;
    std::vector<std::string> named;  // what the message must say
  };
  for (
      const Case& c : std::vector<Case>{
          {"a button that presses itself",
           button("A", {"A"}),
           {"loop.json: object A, component Button, field onClick: ", "Button.press on \"A\" fires onClick",
            "calls Button.press on \"A\" again", "loop"}},
          {"two buttons that press each other",
           button("A", {"B"}) + "," + button("B", {"A"}),
           {"Button.press on \"A\" fires onClick, which calls Button.press on \"B\"",
            "Button.press on \"B\" fires onClick, which calls Button.press on \"A\" again"}},
          {"a loop of three behind a chain",
           button("Start", {"A"}) + "," + button("A", {"Side", "B"}) + "," + button("Side", {}) + "," +
               button("B", {"C"}) + "," + button("C", {"A"}),
           {"on \"A\"", "on \"B\"", "on \"C\"", "\"A\" again"}},
          {"a button nested under another that presses its parent",
           R"({"name": "Menu", "components": [{"type": "Button", "onClick": [{"object": "Menu/Close", "method": "press"}]}],
                "children": [)" +
               button("Close", {"Menu"}) + "]}",
           {"on \"Menu/Close\"", "on \"Menu\" again"}},
      }) {
    SCOPED_TRACE(c.name);
    auto r = vk::parseSceneText(scene(c.objects), "loop.json");
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << "the scene loaded";
    const std::string& error = std::get<std::string>(r);
    for (const std::string& part : c.named) EXPECT_NE(error.find(part), std::string::npos) << error;
  }
}

TEST(SceneEventLoad, EventsThatEndLoad) {
  // A chain, a diamond (two ways to one button), and a button pressed twice by another.
  for (const std::string& objects :
       {button("A", {"B"}) + "," + button("B", {"C"}) + "," + button("C", {}),
        button("A", {"B", "C"}) + "," + button("B", {"D"}) + "," + button("C", {"D"}) + "," + button("D", {}),
        button("A", {"B", "B"}) + "," + button("B", {})}) {
    auto r = vk::parseSceneText(scene(objects), "chain.json");
    EXPECT_TRUE(std::holds_alternative<vk::SceneFile>(r)) << std::get<std::string>(r);
  }
}

TEST_F(SceneEventLoop, ALoopIsCutWithOneErrorAndTheFrameGoesOn) {
  // Loops a scene file cannot show: wired at run time, as game code or the driver could.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::vector<std::string>>> wiring;  // button -> the buttons it presses
  };
  for (const Case& c : std::vector<Case>{
           {"a button that presses itself", {{"A", {"A"}}}},
           {"two buttons that press each other", {{"A", {"B"}}, {"B", {"A"}}}},
           {"a button that presses itself twice", {{"A", {"A", "A"}}}},  // 2^depth calls uncut
       }) {
    SCOPED_TRACE(c.name);
    load(button("A", {}) + "," + button("B", {}));
    const uint16_t press = uint16_t(vk::classInfoOf<vk::Button>().methodIndex("press"));
    for (const auto& [from, targets] : c.wiring)
      for (const std::string& to : targets)
        vk::findObject(from)->findComponent<vk::Button>()->onClick.listeners.push_back(
            vk::Listener{vk::findObject(to)->findComponent<vk::Button>()->id(), press, false, {}});
    size_t before = errors().size();
    vk::findObject("A")->findComponent<vk::Button>()->press();
    std::vector<std::string> after = errors();
    ASSERT_EQ(after.size(), before + 1) << ::testing::PrintToString(after);
    EXPECT_NE(after.back().find("in a loop"), std::string::npos) << after.back();
    EXPECT_NE(after.back().find("Button.press on "), std::string::npos) << after.back();
    frames(2);  // the game goes on
    EXPECT_EQ(errors().size(), before + 1);
  }
}

TEST_F(SceneEventLoop, AChainThatEndsOnItsOwnRunsWhole) {
  // Forty buttons each pressing the next: deep, but no loop.
  std::string objects;
  for (int i = 0; i < 40; ++i)
    objects += std::string(i ? "," : "") +
               button("B" + std::to_string(i),
                      i < 39 ? std::vector<std::string>{"B" + std::to_string(i + 1)} : std::vector<std::string>{});
  load(objects);
  vk::findObject("B0")->findComponent<vk::Button>()->press();
  EXPECT_TRUE(errors().empty()) << errors().front();
}

}  // namespace
