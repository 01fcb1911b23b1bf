#include "host/window/sound_watch.h"

#include <gtest/gtest.h>

#include "platform/fps_kit/enemy.h"
#include "platform/fps_kit/weapon.h"
#include "support/engine_fixture.h"

namespace {

using SoundWatchTest = vktest::EngineTest;

TEST_F(SoundWatchTest, KitCountersSoundTheirCuesOnChangeOnly) {
  vk::ObjRef gun = vk::createObject("Gun");
  auto& weapon = vk::addComponent<vk::Weapon>(*gun);
  vk::ObjRef foe = vk::createObject("Foe");
  auto& enemy = vk::addComponent<vk::EnemyCharacter>(*foe);
  weapon.shotsFired = 4;  // a scene may start with counters set: that is not a shot
  std::vector<vk::SoundCue> heard;
  vk::SoundWatch watch;
  auto listen = [&](vk::SoundCue c, float) { heard.push_back(c); };
  watch.update(engine, listen);
  EXPECT_TRUE(heard.empty());

  weapon.shotsFired = 5;
  enemy.hitPoints = 60;
  watch.update(engine, listen);
  EXPECT_EQ(heard, (std::vector<vk::SoundCue>{vk::SoundCue::Shot, vk::SoundCue::Hit}));
  heard.clear();
  watch.update(engine, listen);  // nothing changed
  EXPECT_TRUE(heard.empty());

  enemy.hitPoints = 0;
  enemy.dead = true;
  watch.update(engine, listen);
  EXPECT_EQ(heard, (std::vector<vk::SoundCue>{vk::SoundCue::Hit, vk::SoundCue::EnemyDeath}));
}

}  // namespace
