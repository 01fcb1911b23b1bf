/*
 * Draws from the two bounds as stored, without ordering them.
 */
#include "zk/ZK_MinMaxRange.h"

#include "platform/engine/engine.h"

namespace ZK {

float ZK_MinMaxRange::GetRandomValue() const { return vk::randomRange(rangeStart, rangeEnd); }

}  // namespace ZK
