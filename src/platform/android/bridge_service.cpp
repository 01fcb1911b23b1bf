// Each engine's own Android bridge: an engine service writing to the engine's trace.
#include <memory>

#include "platform/android/bridge.h"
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

void installBridge(Engine& engine) {
  auto bridge = std::make_shared<Bridge>(engine.traceFn());
  if (!engine.options().headless && windowShareHook()) bridge->setShareHook(windowShareHook());
  engine.installService(std::move(bridge));
}
}  // namespace vk::android
