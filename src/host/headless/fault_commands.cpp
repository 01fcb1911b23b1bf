// Faults a tester injects, so that the game's error paths can be reached from a script:
//
//   fault store-write on|off              every preference write fails as on a full disk (the
//                                         store keeps the value for the run and says so with an
//                                         `error` line); off: the next write saves what was kept
//   fault ads KIND throw|load-fail|ok     the ad client raises on its next call for an advert of
//                                         KIND, or fails every load of KIND; ok clears both
#include <string>
#include <vector>

#include "host/headless/command_lists.h"
#include "platform/ads/ad_service.h"

namespace vk {
namespace {

void storeWrite(DriverContext& ctx, const std::vector<Word>& w) {
  if (w[2].text != "on" && w[2].text != "off") ctx.usageError();
  PrefStore& store = ctx.engine.prefs();
  if (!store.onDisk())
    throw ScriptError("fault store-write: this run's store keeps nothing on disk, so no write can fail");
  store.failWrites(w[2].text == "on");
}

void ads(DriverContext& ctx, const std::vector<Word>& w) {
  AdNetwork* net = ctx.engine.service<AdNetwork>();
  if (!net) throw ScriptError("fault ads: this engine has no ad network");
  auto kind = parseAdKind(w[2].text);
  if (!kind)
    throw ScriptError("fault ads: unknown advert kind \"" + w[2].text +
                      "\" (small-banner, large-banner, interstitial, rewarded, rewarded-interstitial)");
  const std::string& how = w[3].text;
  if (how == "throw")
    net->setFault(*kind, AdNetwork::Fault::Throw);
  else if (how == "load-fail")
    net->setFault(*kind, AdNetwork::Fault::LoadFail);
  else if (how == "ok")
    net->setFault(*kind, AdNetwork::Fault::Ok);
  else
    ctx.usageError();
}

}  // namespace

std::vector<DriverCommandSpec> faultCommands() {
  return {{"fault store-write", "fault store-write on|off",
           "from now on every preference write fails as on a full disk, or no longer", 1, 1, storeWrite},
          {"fault ads", "fault ads KIND throw|load-fail|ok",
           "the ad client raises on its next call for KIND, fails its loads, or neither", 2, 2, ads}};
}

}  // namespace vk
