// The engine's queue of timed calls: payloads ordered by (due time, scheduling order).
#pragma once

#include "platform/engine/timer_queue.h"

namespace vk {
using TimedCalls = TimerQueue;
}
