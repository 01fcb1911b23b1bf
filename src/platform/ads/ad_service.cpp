/*
 * Builds one engine's ad network, wires its clock, trace and errors to that engine, and finds it
 * again through the current engine.
 */
#include "platform/ads/ad_service.h"

#include <memory>
#include <stdexcept>

#include "platform/engine/engine_core.h"

namespace vk {

void installAdNetwork(Engine& engine) {
  const std::optional<AdMode> mode = parseAdMode(engine.options().adsMode);
  // A mode word that does not parse falls back to Auto silently.
  auto net = std::make_shared<AdNetwork>(engine.traceFn(), mode.value_or(AdMode::Auto));
  net->setClock([&engine] { return engine.realTime(); });
  net->setErrorSink([&engine](std::string_view what) { engine.reportError("ad network", what); });
  // The move empties net, so the frame hook captures this reference.
  AdNetwork& ref = engine.installService(std::move(net));
  engine.addPhaseHook(Phase::HandOff, [&engine, &ref] { ref.pump(engine.realTime()); });
}

AdNetwork& adNetwork() {
  AdNetwork* net = Engine::current().service<AdNetwork>();
  if (!net) throw std::logic_error("no ad network is installed");
  return *net;
}

}  // namespace vk
