// Gives every engine its own Android bridge (an engine service writing to the engine's trace),
// and the driver command that takes the bridge away the way a device without it would:
//
//   android on|off     the bridge is available / unavailable from now on
#include <memory>

#include "platform/android/bridge.h"
#include "platform/driver/driver.h"
#include "platform/engine/engine_core.h"

namespace vk::android {

Bridge& currentBridge() {
  Engine* engine = Engine::currentOrNull();
  Bridge* bridge = engine ? engine->service<Bridge>() : nullptr;
  if (!bridge) throw BridgeError("Android bridge: not available (no engine is running)");
  return *bridge;
}

ShareHook& windowShareHook() {
  static ShareHook hook;
  return hook;
}

namespace {

const bool registered = [] {
  Engine::addStartupHook([](Engine& engine) {
    auto bridge = std::make_shared<Bridge>(engine.traceFn());
    if (!engine.options().headless && windowShareHook()) bridge->setShareHook(windowShareHook());
    engine.installService(std::move(bridge));
  });
  registerDriverCommand("android", [](DriverContext& ctx, const std::vector<Word>& w) {
    if (w.size() != 2 || (w[1].text != "on" && w[1].text != "off")) throw ScriptError("usage: android on|off");
    Bridge* bridge = ctx.engine.service<Bridge>();
    if (!bridge) throw ScriptError("android: this engine has no Android bridge");
    bridge->setAvailable(w[1].text == "on");
  });
  return true;
}();

}  // namespace
}  // namespace vk::android
