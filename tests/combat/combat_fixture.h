// A small engine fixture for the combat tests: one engine at a time, scenes from text, lookups by
// object path, frames of 0.05 s, and a probe that counts the "Fire" messages a weapon receives.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/engine/engine_core.h"
#include "platform/engine/scene_loader.h"
#include "platform/services.h"

class FireProbe : public vk::Component {
 public:
  int fires = 0;
  void Fire() { ++fires; }
  static void describe(vk::ClassBuilder<FireProbe>& c) { c.field("fires", &FireProbe::fires).method("Fire", &FireProbe::Fire); }
};

struct CombatTest : ::testing::Test {
  static constexpr double kDt = 0.05;
  CombatTest() { restart(); }
  void restart(uint64_t seed = 7) {
    engine.reset();
    vk::EngineOptions o;
    o.dt = kDt;
    o.seed = seed;
    engine = std::make_unique<vk::Engine>(o);
    vk::installServices(*engine);
  }
  void load(const std::string& text) {
    auto r = vk::parseSceneText(text, "combat.json");
    ASSERT_TRUE(std::holds_alternative<vk::SceneFile>(r)) << std::get<std::string>(r);
    engine->activate(std::get<vk::SceneFile>(r));
  }
  vk::GameObject& obj(std::string_view path) {
    vk::GameObject* o = nullptr;
    engine->forEachObject([&](vk::GameObject& g) { if (!o && g.path() == path) o = &g; });
    if (!o) throw std::runtime_error("no object " + std::string(path));
    return *o;
  }
  template <class T> T& on(std::string_view path) { return obj(path).getComponent<T>(); }
  void frames(int n) { for (int i = 0; i < n; ++i) engine->runFrame(); }
  // Runs frames until `done` holds or `seconds` of game time have passed; returns the game time.
  template <class F> double runUntil(F done, double seconds) {
    double end = vk::gameTime() + seconds;
    while (!done() && vk::gameTime() < end) engine->runFrame();
    return vk::gameTime();
  }
  std::unique_ptr<vk::Engine> engine;
};
