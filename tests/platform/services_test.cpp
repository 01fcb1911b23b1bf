// Installing the services into an engine: what an engine has before and after, where an engine
// with a data directory keeps its preferences, and the refusal of a second installation.
#include "platform/services/services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "platform/ads/ad_service.h"
#include "platform/analytics/analytics_service.h"
#include "platform/android/bridge.h"
#include "platform/engine/engine_core.h"
#include "platform/physics/physics_world_bullet.h"
#include "support/temp_dir.h"

namespace {

TEST(Services, AnEngineHasNoneUntilInstalledThenEachOnceAndASecondInstallIsRefused) {
  vk::Engine engine{vk::EngineOptions{}};
  EXPECT_EQ(vk::physicsWorldOf(engine), nullptr);
  EXPECT_EQ(engine.service<vk::AdNetwork>(), nullptr);
  EXPECT_EQ(engine.service<vk::AnalyticsService>(), nullptr);
  EXPECT_EQ(engine.service<vk::android::Bridge>(), nullptr);

  vk::installServices(engine);
  EXPECT_NE(vk::physicsWorldOf(engine), nullptr);
  EXPECT_NE(engine.service<vk::AdNetwork>(), nullptr);
  EXPECT_NE(engine.service<vk::AnalyticsService>(), nullptr);
  EXPECT_NE(engine.service<vk::android::Bridge>(), nullptr);
  EXPECT_FALSE(engine.prefs().onDisk());  // no data directory: the table stays in memory

  vk::PhysicsWorld* world = vk::physicsWorldOf(engine);
  EXPECT_THROW(vk::installServices(engine), std::logic_error);
  EXPECT_EQ(vk::physicsWorldOf(engine), world);  // the refused call replaced nothing
}

TEST(Services, AnEngineWithADataDirectoryKeepsItsPreferencesAndItsAnalyticsThere) {
  vktest::TempDir dir;
  vk::EngineOptions o;
  o.dataDir = dir.path;
  {
    vk::Engine engine(o);
    vk::installServices(engine);
    EXPECT_TRUE(engine.prefs().onDisk());
    vk::prefs::set("coin_collect", 1200);
    vk::logAnalyticsEvent("level_start");
  }
  EXPECT_TRUE(std::filesystem::exists(dir.path / "prefs.db"));
  EXPECT_TRUE(std::filesystem::exists(dir.path / "analytics.jsonl"));

  vk::Engine again(o);
  EXPECT_FALSE(vk::prefs::has("coin_collect"));  // before the services: the engine's own table
  vk::installServices(again);
  EXPECT_EQ(vk::prefs::get("coin_collect"), 1200);
}

}  // namespace
