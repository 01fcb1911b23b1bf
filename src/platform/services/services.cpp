#include "platform/services/services.h"

#include <memory>
#include <stdexcept>

#include "platform/ads/ad_service.h"
#include "platform/analytics/analytics_service.h"
#include "platform/android/bridge.h"
#include "platform/engine/engine_core.h"
#include "platform/physics/physics_world_bullet.h"
#include "platform/store/pref_store.h"

namespace vk {

namespace {
struct ServicesInstalled {};  // marks an engine whose services are in
}  // namespace

void installServices(Engine& engine) {
  if (engine.service<ServicesInstalled>()) throw std::logic_error("the services are already installed in this engine");
  engine.installService(std::make_shared<ServicesInstalled>());
  if (!engine.options().dataDir.empty()) {
    engine.setPrefs(PrefStore::open(engine.options().dataDir, engine.traceFn()));
    // The store refreshes its backup from its own writes, off the frame; the hand-off is where
    // it hears the clock and where what its worker found comes back to the main thread.
    engine.addPhaseHook(Phase::HandOff, [&engine] { engine.prefs().tick(engine.realTime()); });
  }
  installPhysics(engine);
  installAnalytics(engine);
  installAdNetwork(engine);
  android::installBridge(engine);
}

}  // namespace vk
