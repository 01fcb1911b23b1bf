// The slow-motion effect: lowers the engine's time scale to `slowScale` for `duration` seconds of
// real time, then sets it back to 1. Every timed call on the game clock stretches meanwhile; waits
// on the real clock do not. When something else has set the time scale in between (pause, resume,
// leaving the level all set it to 1), the effect leaves it alone at its end.
#pragma once

#include "platform/engine/engine.h"

namespace vk {

class SlowMotion : public Component {
 public:
  static inline Ref<SlowMotion> instance;  // set at creation
  float slowScale = 0.3f;
  float duration = 1.2f;  // seconds of real time

  void onCreate();
  void play();

  static void describe(ClassBuilder<SlowMotion>& c);

 private:
  Routine run();
};

}  // namespace vk
