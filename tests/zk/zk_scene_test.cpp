// The package's components in a scene file, as the driver shows them.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "platform/driver/driver.h"

namespace {

// Runs a script on the package's test scene in-process; returns what it printed.
std::string runOnDemoScene(const std::string& script, int* status = nullptr) {
  vk::DriverOptions o;
  o.engine.sceneDirs = {VARNOK_TESTS_DIR "/scenes/zk"};
  o.engine.seed = 3;
  o.startScene = "ZkDemo";
  o.tracePath = "/dev/null";
  std::ostringstream out;
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  int rc;
  {
    vk::Driver d(o);
    std::istringstream in(script);
    rc = d.run(in, "zk.vks");
  }
  std::cout.rdbuf(old);
  if (status) *status = rc;
  return out.str();
}

TEST(ZkScene, DumpSceneShowsEachClassHeaderInCapitals) {
  int status = -1;
  std::string dump = runOnDemoScene("frames 1\ndump scene\n", &status);
  EXPECT_EQ(status, 0);
  for (const char* line : {"    + ZK_Comment\n      header \"COMMENT\" folded icon \"icon_v2\"\n",
                           "    + Test\n      header \"CONTROLLER\" unfolded icon \"HealthControllerIcon\"\n",
                           "    + ZK_EventWithDelay\n      header \"EVENTS WITH DELAY\" unfolded icon \"icon_v2\"\n",
                           "    + ZK_SimpleTrigger\n      header \"SIMPLETRIGGER\" unfolded icon \"icon_v2\"\n",
                           "    + ZK_SimpleCollision\n      header \"SIMPLECOLLISION\" unfolded icon \"icon_v2\"\n"})
    EXPECT_NE(dump.find(line), std::string::npos) << line << "\n--- in ---\n" << dump;
}

}  // namespace
