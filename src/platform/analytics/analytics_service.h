// The analytics operation as game code sees it: log an event by name, nothing else.
//
// Every engine gets one analytics service (platform/services.h), bound to its data directory;
// every event becomes the trace line "analytics NAME" (and, with a data directory, a line of the
// log there).
// Logging never throws and never stops the game; without a running engine it does nothing.
#pragma once

#include <functional>
#include <string_view>

namespace vk {

void logAnalyticsEvent(std::string_view name);

// The service behind logAnalyticsEvent; tests may install their own `log` to record events.
struct AnalyticsService {
  std::function<void(std::string_view)> log;
};

class Engine;
void installAnalytics(Engine& engine);  // called by installServices (platform/services.h)

}  // namespace vk
