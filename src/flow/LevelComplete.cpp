/*
 * Counts LvlComp calls and logs each new total, so the first call after a start logs "Soldiet1".
 * The count is zeroed in onStart, so calls made before it are forgotten.
 */
#include "flow/LevelComplete.h"

#include <string>

void LevelComplete::onCreate() { instance = this; }

void LevelComplete::onStart() { comp = 0; }

void LevelComplete::LvlComp() {
  ++comp;
  vk::debugLog("Soldiet" + std::to_string(comp));
}

void LevelComplete::describe(vk::ClassBuilder<LevelComplete>& c) {
  c.staticField("instance", &LevelComplete::instance)
      .field("comp", &LevelComplete::comp)
      .staticInstance(&LevelComplete::instance)
      .method("LvlComp", &LevelComplete::LvlComp);
}

VK_REGISTER_COMPONENT(LevelComplete)
