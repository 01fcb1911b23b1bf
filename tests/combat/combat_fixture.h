// A small engine fixture for the combat tests: one engine at a time, scenes from text, lookups by
// object path, frames of 0.05 s, and a probe that counts the "Fire" messages a weapon receives.
#pragma once

#include "support/scene_fixture.h"

class FireProbe : public vk::Component {
 public:
  int fires = 0;
  void Fire() { ++fires; }
  static void describe(vk::ClassBuilder<FireProbe>& c) {
    c.field("fires", &FireProbe::fires).method("Fire", &FireProbe::Fire);
  }
};

struct CombatTest : vktest::SceneTest {
  static constexpr double kDt = 0.05;
  CombatTest() : SceneTest(vktest::engineOptions(kDt, 7)) {}
  void load(const std::string& text) { SceneTest::load(text, "combat.json"); }
};
