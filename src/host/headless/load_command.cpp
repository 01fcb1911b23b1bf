// Driver command `load NAME`: starts loading a scene in the background, as a game's scene change
// would (`scene.load NAME`, then the scene replaces the active one once loaded). Sessions use it
// to reach a scene that the game would reach through screens the script does not drive, keeping
// the objects that survive scene loads (the analytics reporter, the ad manager).
#include "host/headless/driver.h"

namespace vk {
namespace {
const bool registered = [] {
  registerDriverCommand("load", [](DriverContext& ctx, const std::vector<Word>& w) {
    if (w.size() != 2) throw ScriptError("usage: load SCENE");
    if (!ctx.engine.sceneFile(w[1].text)) throw ScriptError("no scene named \"" + w[1].text + "\"");
    ctx.engine.loadSceneAsync(w[1].text);
  });
  return true;
}();
}  // namespace
}  // namespace vk
