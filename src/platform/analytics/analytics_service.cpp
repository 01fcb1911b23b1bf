#include "platform/analytics/analytics_service.h"

#include <memory>

#include "platform/analytics/analytics_client.h"
#include "platform/engine/engine_core.h"

namespace vk {

// Bound to the engine's data directory: one client (one session id) per run. Without a data
// directory (unit tests) events are traced and go nowhere else.
void installAnalytics(Engine& e) {
  auto s = std::make_shared<AnalyticsService>();
  TraceFn trace = e.traceFn();
  if (e.options().dataDir.empty()) {
    s->log = [trace](std::string_view name) { trace("analytics " + std::string(name)); };
  } else {
    auto client = std::make_shared<AnalyticsClient>(e.options().dataDir, trace);
    s->log = [client](std::string_view name) { client->logEvent(name); };
  }
  e.installService(s);
}

void logAnalyticsEvent(std::string_view name) {
  Engine* e = Engine::currentOrNull();
  if (!e) return;
  AnalyticsService* s = e->service<AnalyticsService>();
  if (s && s->log) s->log(name);
}

}  // namespace vk
