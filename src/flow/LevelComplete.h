// The kill counter of the gameplay scene: counts the calls of LvlComp since the scene started and
// writes each new count to the debug log as "Soldiet" + count. The scene binds LvlComp to the
// enemies' death events; nothing else depends on it.
#pragma once

#include "platform/engine/engine.h"

class LevelComplete : public vk::Component {
 public:
  static inline vk::Ref<LevelComplete> instance;  // set at creation, never cleared

  void onCreate();
  void onStart();
  void LvlComp();

  static void describe(vk::ClassBuilder<LevelComplete>& c);

 private:
  int comp = 0;  // calls of LvlComp since the scene started
};
