// Fuzz target: the scene-file loader (parse and check, then build into a running engine).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/engine/engine_core.h"
#include "platform/engine/scene_loader.h"
#include "platform/services/services.h"
#include "platform/ui/ui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto r = vk::parseSceneText(text, "fuzz.json");
  if (auto* scene = std::get_if<vk::SceneFile>(&r)) {
    vk::Engine engine({});
    vk::installServices(engine);
    engine.activate(*scene);
    for (int i = 0; i < 3; ++i) engine.runFrame();
    // Then everything a player or the scene itself could set off: every button pressed and every
    // scene-wired event fired, once each, in load order, frames running between.
    std::vector<vk::ComponentId> all;
    engine.forEachObject([&](vk::GameObject& o) {
      for (vk::ComponentId id : o.components()) all.push_back(id);
    });
    for (vk::ComponentId id : all) {
      vk::Component* c = vk::detail::resolveComponent(id);
      if (!c) continue;  // gone with an earlier event
      if (auto* b = dynamic_cast<vk::Button*>(c)) b->press();
      for (const vk::FieldInfo& f : vk::classOf(id).fields)
        if (f.fire && (c = vk::detail::resolveComponent(id))) f.fire(c);
      engine.runFrame();
    }
  }
  return 0;
}
