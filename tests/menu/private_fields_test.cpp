// Fields the menu keeps to itself: a scene file cannot set them, the driver can still read them.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/engine_core.h"
#include "platform/engine/scene_loader.h"
#include "support/run_binary.h"

namespace {

// Parses a minimal scene with one component that sets one field. The parser returns either a scene
// or an error string, and here it must be the string.
TEST(MenuPrivateFields, ASceneFileThatSetsOneIsRefused) {
  struct Case {
    const char* type;
    const char* field;
    const char* value;
  };
  // The values are raw JSON pasted into the scene text, so string values carry their own quotes.
  for (Case c : {Case{"ShareBtn", "subject", "\"x\""}, Case{"ShareBtn", "body", "\"x\""},
                 Case{"GuiManager", "currentLoop", "3"}, Case{"GuiManager", "sync", "null"}}) {
    std::string text = std::string(R"({"name": "S", "objects": [{"name": "O", "components": [{"type": ")") + c.type +
                       R"(", ")" + c.field + "\": " + c.value + "}]}]}";
    vk::Engine engine({});
    auto r = vk::parseSceneText(text, "s.json");
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.type << "." << c.field << " was accepted";
    const std::string& error = std::get<std::string>(r);
    EXPECT_NE(error.find(std::string("field ") + c.field), std::string::npos) << error;
    // For sync the error only has to name the field; the "private to" wording is not required.
    if (std::string(c.field) != "sync") {
      EXPECT_NE(error.find(std::string("private to ") + c.type), std::string::npos) << error;
    }
  }
}

// Reads both fields before and after selectLevel. Afterwards sync must show a GamePlay load held
// at 0.9 with activation off. The checks sit in the script, so a failure surfaces as a non-zero
// status.
TEST(MenuPrivateFields, TheDriverReadsTheLoadInProgress) {
  vktest::RunResult r = vktest::runScript(
      "wait 4\nexpect scene MainMenu\nexpect field GuiManager.sync none\nexpect field GuiManager.currentLoop 0\n"
      "call GuiManager.selectLevel 1\nwait 4\n"
      "expect field GuiManager.sync \"~\\{name: \\\"GamePlay\\\", progress: 0.9, allowSceneActivation: false, "
      "isDone: false\\}\"\n",
      {"--seed", "3"});
  EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
