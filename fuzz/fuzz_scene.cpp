// Fuzz target: the scene-file loader (parse and check, then build into a running engine).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "platform/engine/engine_core.h"
#include "platform/engine/scene_loader.h"
#include "platform/services/services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto r = vk::parseSceneText(text, "fuzz.json");
  if (auto* scene = std::get_if<vk::SceneFile>(&r)) {
    vk::Engine engine({});
    vk::installServices(engine);
    engine.activate(*scene);
    for (int i = 0; i < 3; ++i) engine.runFrame();
  }
  return 0;
}
