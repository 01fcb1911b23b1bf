// Scene-wired events that fire one another in a loop: the chain is cut with one error line that
// names where, the frame goes on, and a chain that ends on its own is untouched.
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

TEST_F(SceneEventLoop, ALoopIsCutWithOneErrorAndTheFrameGoesOn) {
  struct Case {
    const char* name;
    std::string objects;
    const char* start;  // the button whose click starts the chain
  };
  for (const Case& c : std::vector<Case>{
           {"a button that presses itself", button("A", {"A"}), "A"},
           {"two buttons that press each other", button("A", {"B"}) + "," + button("B", {"A"}), "A"},
           {"a button that presses itself twice", button("A", {"A", "A"}), "A"},  // 2^depth calls uncut
       }) {
    SCOPED_TRACE(c.name);
    load(c.objects);
    size_t before = errors().size();
    vk::GameObject* start = vk::findObject(c.start).get();
    ASSERT_TRUE(start);
    start->findComponent<vk::Button>()->press();
    std::vector<std::string> after = errors();
    ASSERT_EQ(after.size(), before + 1) << ::testing::PrintToString(after);
    EXPECT_NE(after.back().find("in a loop"), std::string::npos) << after.back();
    EXPECT_NE(after.back().find(" on "), std::string::npos) << after.back();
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
