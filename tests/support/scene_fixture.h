// One engine over a scene the test writes out (JSON text) or names (a file, or a scene of the
// engine's scene directories), with objects found by their path from the root, "A/B/C".
//
// The engine is held by pointer so a test can start over with another seed: only one engine may
// run at a time, so the old one is gone before the new one is made.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "platform/engine/engine_core.h"
#include "platform/engine/scene_loader.h"
#include "platform/services/services.h"

namespace vktest {

// Headless engine options with the given frame length and seed.
inline vk::EngineOptions engineOptions(double dt, uint64_t seed) {
  vk::EngineOptions o;
  o.dt = dt;
  o.seed = seed;
  return o;
}

// The first object, in load order, whose path is `path`; null when there is none. Names may hold
// spaces ("FPS Player/FPS Camera"); only '/' separates them.
inline vk::GameObject* findByPath(const vk::Engine& engine, std::string_view path) {
  vk::GameObject* found = nullptr;
  engine.forEachObject([&](vk::GameObject& g) {
    if (!found && g.path() == path) found = &g;
  });
  return found;
}

struct SceneTest : ::testing::Test {
  explicit SceneTest(vk::EngineOptions options = engineOptions(0.05, 7)) : options_(std::move(options)) { restart(); }

  // A fresh engine with the fixture's options, or with another seed.
  void restart() {
    engine.reset();
    engine = std::make_unique<vk::Engine>(options_);
    vk::installServices(*engine);
  }
  void restart(uint64_t seed) {
    options_.seed = seed;
    restart();
  }

  // Activates the scene in `text`; a scene that does not parse fails the test with its message.
  void load(std::string_view text, const std::string& label = "test.json") {
    activate(vk::parseSceneText(text, label));
  }
  void loadFile(const std::filesystem::path& file) { activate(vk::readSceneFile(file)); }

  // The object at `path`; throws (failing the test with the path) when there is none.
  vk::GameObject& obj(std::string_view path) {
    vk::GameObject* o = findByPath(*engine, path);
    if (!o) throw std::runtime_error("no object " + std::string(path));
    return *o;
  }
  template <class T>
  T& on(std::string_view path) {
    return obj(path).getComponent<T>();
  }
  // Whether the object at `path` is switched on itself; false when there is none.
  bool active(std::string_view path) {
    vk::GameObject* o = findByPath(*engine, path);
    return o && o->activeSelf();
  }

  double dt() const { return options_.dt; }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine->runFrame();
  }
  // As many frames as make up `s` seconds, rounded to the nearest frame.
  void seconds(double s) { frames(int(s / dt() + 0.5)); }
  // Runs frames until `done` holds or `seconds` of game time have passed; returns the game time.
  template <class F>
  double runUntil(F done, double limit) {
    double end = vk::gameTime() + limit;
    while (!done() && vk::gameTime() < end) engine->runFrame();
    return vk::gameTime();
  }

  std::unique_ptr<vk::Engine> engine;

 private:
  void activate(const std::variant<vk::SceneFile, std::string>& r) {
    ASSERT_TRUE(std::holds_alternative<vk::SceneFile>(r)) << std::get<std::string>(r);
    engine->activate(std::get<vk::SceneFile>(r));
  }
  vk::EngineOptions options_;
};

}  // namespace vktest
