// The driver commands that reach into services which game code also uses:
//
//   ad KIND EVENT [TEXT]   the simulated ad network reports an event (see ad_network.h)
//   android on|off         the Android bridge is available / unavailable from now on, the way a
//                          device without it would behave
#include <string>
#include <vector>

#include "host/headless/driver.h"
#include "platform/ads/ad_service.h"
#include "platform/android/bridge.h"

namespace vk {
namespace {

// The words are the whole line, "ad" included.
void adCommand(DriverContext& ctx, const std::vector<Word>& w) {
  if (w.size() < 3 || w.size() > 4) throw ScriptError("usage: ad KIND EVENT [TEXT]");
  AdNetwork* net = ctx.engine.service<AdNetwork>();
  if (!net) throw ScriptError("ad: this engine has no ad network");
  const std::string error = net->report(w[1].text, w[2].text, w.size() == 4 ? w[3].text : "");
  if (!error.empty()) throw ScriptError(error);
}

const bool kRegistered = [] {
  registerDriverCommand("ad", adCommand);
  registerDriverCommand("android", [](DriverContext& ctx, const std::vector<Word>& w) {
    if (w.size() != 2 || (w[1].text != "on" && w[1].text != "off")) throw ScriptError("usage: android on|off");
    android::Bridge* bridge = ctx.engine.service<android::Bridge>();
    if (!bridge) throw ScriptError("android: this engine has no Android bridge");
    bridge->setAvailable(w[1].text == "on");
  });
  return true;
}();

}  // namespace
}  // namespace vk
