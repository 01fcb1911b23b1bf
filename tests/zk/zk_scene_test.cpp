// The package's components in a scene file, as the driver shows them.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "app/game_names.h"
#include "host/headless/driver.h"

namespace {

// Runs a script on the package's test scene in-process; returns what it printed.
std::string runOnDemoScene(const std::string& script, int* status = nullptr) {
  vk::DriverOptions o;
  o.names = vk::varnokNames();
  o.engine.sceneDirs = {VARNOK_TESTS_DIR "/scenes/zk"};
  o.engine.seed = 3;
  o.startScene = "ZkDemo";
  o.tracePath = "/dev/null";
  std::ostringstream out;
  // Everything the driver writes to std::cout lands in out. The old buffer has to go back before
  // out is destroyed, or std::cout would keep a dangling pointer.
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  int rc;
  {
    // The inner scope destroys the driver while the capture is still on, so output from its
    // teardown is collected too.
    vk::Driver d(o);
    std::istringstream in(script);
    rc = d.run(in, "zk.vks");
  }
  std::cout.rdbuf(old);
  if (status) *status = rc;
  return out.str();
}

TEST(ZkScene, DumpSceneShowsEachClassHeaderInCapitals) {
  // Starts at -1 so that a status never written cannot pass for success.
  int status = -1;
  std::string dump = runOnDemoScene("frames 1\ndump scene\n", &status);
  EXPECT_EQ(status, 0);
  // Each entry spans two lines, so the header must directly follow its component, with exact
  // indentation.
  for (const char* line : {"    + ZK_Comment\n      header \"COMMENT\" folded icon \"icon_v2\"\n",
                           "    + Test\n      header \"CONTROLLER\" unfolded icon \"HealthControllerIcon\"\n",
                           "    + ZK_EventWithDelay\n      header \"EVENTS WITH DELAY\" unfolded icon \"icon_v2\"\n",
                           "    + ZK_SimpleTrigger\n      header \"SIMPLETRIGGER\" unfolded icon \"icon_v2\"\n",
                           "    + ZK_SimpleCollision\n      header \"SIMPLECOLLISION\" unfolded icon \"icon_v2\"\n"})
    EXPECT_NE(dump.find(line), std::string::npos) << line << "\n--- in ---\n" << dump;
}

TEST(ZkScene, TheRelaysGizmosTurnRedWhileAnAcceptedObjectIsInside) {
  // Stops just before the color, so the same box can be searched for in green, then in red.
  const std::string gate = "box solid center (0, 0, 20) axes (0.5, 0, 0) (0, 0.5, 0) (0, 0, 0.5) color ";
  std::string out = runOnDemoScene("frames 1\ngizmos\nmove Runner 0 0 20\nframes 3\ngizmos\n");
  auto first = out.find(gate + "(0, 1, 0) alpha 0.2\n");
  auto second = out.find(gate + "(1, 0, 0) alpha 0.2\n");
  // Both must be found before the order is compared: npos is the largest size_t, so a missing red
  // box would satisfy first < second.
  ASSERT_NE(first, std::string::npos) << out;
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_LT(first, second);
  EXPECT_NE(
      out.find("box solid center (50, -0.5, 0) axes (0.5, 0, 0) (0, 0.5, 0) (0, 0, 0.5) color (0, 1, 0) alpha 0.2"),
      std::string::npos)
      << "the floor's cube ignores its box's size";
}

}  // namespace
