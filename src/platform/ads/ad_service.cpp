#include "platform/ads/ad_service.h"

#include <memory>
#include <stdexcept>

#include "platform/driver/driver.h"
#include "platform/engine/engine_core.h"

namespace vk {
namespace {

void install(Engine& engine) {
  const std::optional<AdMode> mode = parseAdMode(engine.options().adsMode);
  auto net = std::make_shared<AdNetwork>(engine.traceFn(), mode.value_or(AdMode::Auto));
  net->setClock([&engine] { return engine.realTime(); });
  net->setErrorSink([&engine](std::string_view what) { engine.reportError("ad network", what); });
  AdNetwork& ref = engine.installService(std::move(net));
  engine.addPhaseHook(Phase::HandOff, [&engine, &ref] { ref.pump(engine.realTime()); });
}

// The words are the whole line, "ad" included.
void adCommand(DriverContext& ctx, const std::vector<Word>& w) {
  if (w.size() < 3 || w.size() > 4) throw ScriptError("usage: ad KIND EVENT [TEXT]");
  AdNetwork* net = ctx.engine.service<AdNetwork>();
  if (!net) throw ScriptError("ad: this engine has no ad network");
  const std::string error = net->report(w[1].text, w[2].text, w.size() == 4 ? w[3].text : "");
  if (!error.empty()) throw ScriptError(error);
}

const bool kInstalled = [] {
  Engine::addStartupHook(install);
  registerDriverCommand("ad", adCommand);
  return true;
}();

}  // namespace

AdNetwork& adNetwork() {
  AdNetwork* net = Engine::current().service<AdNetwork>();
  if (!net) throw std::logic_error("no ad network is installed");
  return *net;
}

}  // namespace vk
