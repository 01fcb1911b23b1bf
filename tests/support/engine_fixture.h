// A running engine over the test scenes, with a probe component that records what the engine
// calls on it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine_core.h"
#include "platform/services/services.h"

namespace vktest {

// Every call-back the probe sees, as "label.callback", in order.
inline std::vector<std::string>& journal() {
  // A static inside an inline function is one list shared by every source file that includes this
  // header. It outlives each test, so EngineTest clears it.
  static std::vector<std::string> j;
  return j;
}

class ProbeComponent : public vk::Component {
 public:
  std::string label = "probe";
  bool survive = false;
  int ticks = 0;
  static inline vk::Ref<ProbeComponent> instance;

  void note(const char* what) { journal().push_back(label + "." + what); }
  void onCreate() {
    note("create");
    // The flag is read only here, so setting it after creation has no effect.
    if (survive) gameObject().markSurvivesSceneLoad();
  }
  void onEnable() { note("enable"); }
  void onStart() { note("start"); }
  // Only counted, not journalled, so the journal does not grow with each frame.
  void onUpdate() { ++ticks; }
  void onLateUpdate() {}
  void onDisable() { note("disable"); }
  void onDestroy() { note("destroy"); }
  void ping() { note("ping"); }
  void pong() { note("pong"); }
  void fail() {
    // Noted before the throw, so the journal shows the call even though it fails.
    note("fail");
    throw std::runtime_error("boom");
  }
  void takesInt(int v) { journal().push_back(label + ".int " + std::to_string(v)); }
  static void describe(vk::ClassBuilder<ProbeComponent>& c);
};

struct EngineTest : ::testing::Test {
  EngineTest() : engine(options()) {
    vk::installServices(engine);
    // Cleared last, so each test starts with an empty journal.
    journal().clear();
  }
  // Static because the constructor calls it before the engine member exists.
  static vk::EngineOptions options(double dt = 0.1) {
    vk::EngineOptions o;
    o.sceneDirs = {VARNOK_TESTS_DIR "/scenes/engine"};
    o.dt = dt;
    o.seed = 7;
    return o;
  }
  // The journal without the life-cycle entries.
  static std::vector<std::string> calls() {
    std::vector<std::string> out;
    for (auto& j : journal()) {
      // The last dot separates label from callback, so a label may contain dots: "a.b.ping" gives
      // "ping".
      auto dot = j.rfind('.');
      std::string what = j.substr(dot + 1);
      if (what != "create" && what != "enable" && what != "start" && what != "disable" && what != "destroy")
        out.push_back(j);
    }
    return out;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.runFrame();
  }
  // Trace lines without their stamps, of the given kind.
  std::vector<std::string> traced(std::string_view kind) {
    std::vector<std::string> out;
    for (auto& l : engine.trace().lines())
      if (l.text.rfind(std::string(kind), 0) == 0) out.push_back(l.text);
    return out;
  }
  ProbeComponent* probe(std::string_view objectName) {
    // Null when the object is not found or has no probe, so callers must check before using it.
    vk::ObjRef o = vk::findObject(objectName);
    return o ? o->findComponent<ProbeComponent>() : nullptr;
  }
  vk::Engine engine;
};

}  // namespace vktest
