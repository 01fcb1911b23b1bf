// Driver command `load NAME`: starts loading a scene in the background, as a game's scene change
// would (`scene.load NAME`, then the scene replaces the active one once loaded). Sessions use it
// to reach a scene that the game would reach through screens the script does not drive, keeping
// the objects that survive scene loads (the analytics reporter, the ad manager).
#include "host/headless/command_lists.h"

namespace vk {

std::vector<DriverCommandSpec> loadCommands() {
  return {{"load", "load SCENE", "load a scene in the background, as a scene change of the game would", 1, 1,
           [](DriverContext& ctx, const std::vector<Word>& w) {
             if (!ctx.engine.sceneFile(w[1].text)) throw ScriptError("no scene named \"" + w[1].text + "\"");
             ctx.engine.loadSceneAsync(w[1].text);
           }}};
}

}  // namespace vk
