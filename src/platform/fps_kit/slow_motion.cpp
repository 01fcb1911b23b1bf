/*
 * Runs the effect as a routine that sets the time scale, waits in real time and restores it.
 */
#include "platform/fps_kit/slow_motion.h"

namespace vk {

void SlowMotion::onCreate() { instance = this; }

void SlowMotion::play() { startRoutine(run()); }

Routine SlowMotion::run() {
  // Kept locally so the check at the end compares with the value set here, even if slowScale
  // changes meanwhile.
  float scale = slowScale;
  setTimeScale(scale);
  co_await waitRealSeconds(duration);
  if (timeScale() == scale) setTimeScale(1);
}

void SlowMotion::describe(ClassBuilder<SlowMotion>& c) {
  c.field("slowScale", &SlowMotion::slowScale)
      .field("duration", &SlowMotion::duration)
      .staticField("instance", &SlowMotion::instance)
      .staticInstance(&SlowMotion::instance)
      .method("play", &SlowMotion::play);
}

VK_REGISTER_COMPONENT_AS(SlowMotion, "SlowMotion")

}  // namespace vk
