// The driver commands that reach into services which game code also uses:
//
//   ad KIND EVENT [TEXT]   the simulated ad network reports an event (see ad_network.h)
//   android on|off         the Android bridge is available / unavailable from now on, the way a
//                          device without it would behave
#include <string>
#include <vector>

#include "host/headless/command_lists.h"
#include "platform/ads/ad_service.h"
#include "platform/android/bridge.h"

namespace vk {
namespace {

// The words are the whole line, "ad" included.
void adCommand(DriverContext& ctx, const std::vector<Word>& w) {
  AdNetwork* net = ctx.engine.service<AdNetwork>();
  if (!net) throw ScriptError("ad: this engine has no ad network");
  const std::string error = net->report(w[1].text, w[2].text, w.size() == 4 ? w[3].text : "");
  if (!error.empty()) throw ScriptError(error);
}

void androidCommand(DriverContext& ctx, const std::vector<Word>& w) {
  if (w[1].text != "on" && w[1].text != "off") ctx.usageError();
  android::Bridge* bridge = ctx.engine.service<android::Bridge>();
  if (!bridge) throw ScriptError("android: this engine has no Android bridge");
  bridge->setAvailable(w[1].text == "on");
}

}  // namespace

std::vector<DriverCommandSpec> serviceCommands() {
  return {{"ad", "ad KIND EVENT [TEXT]", "make the simulated ad network report EVENT for the newest advert of KIND", 2,
           3, adCommand},
          {"android", "android on|off", "make the Android bridge available or unavailable from now on", 1, 1,
           androidCommand}};
}

}  // namespace vk
