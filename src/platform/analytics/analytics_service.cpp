#include "platform/analytics/analytics_service.h"

#include <memory>

#include "platform/engine/engine_core.h"

namespace vk {

namespace {
// Every engine gets its service at start, so a gameplay scene never has to set one up.
const bool installed = [] {
  Engine::addStartupHook([](Engine& e) {
    auto s = std::make_shared<AnalyticsService>();
    TraceFn trace = e.traceFn();
    s->log = [trace](std::string_view name) {
      std::string line = "analytics ";
      line += name;
      trace(line);
    };
    e.installService(s);
  });
  return true;
}();
}  // namespace

void logAnalyticsEvent(std::string_view name) {
  Engine* e = Engine::currentOrNull();
  if (!e) return;
  AnalyticsService* s = e->service<AnalyticsService>();
  if (s && s->log) s->log(name);
}

}  // namespace vk
