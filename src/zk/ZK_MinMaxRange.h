// A range stored inside a component field (its inspector slider is bounded by a
// ZK_MinMaxRangeAttribute on that field), and a uniform draw from it.
#pragma once

#include <vector>

#include "platform/engine/field_codecs.h"

namespace ZK {

struct ZK_MinMaxRange {
  float rangeStart = 0;  // lower bound
  float rangeEnd = 0;    // upper bound

  // A value drawn uniformly from the engine's generator, both ends included. Keeps no state.
  // With rangeStart above rangeEnd the draw falls between them all the same.
  float GetRandomValue() const;

  static void describeRecord(std::vector<vk::FieldInfo>& f) {
    vk::recordField(f, "rangeStart", &ZK_MinMaxRange::rangeStart);
    vk::recordField(f, "rangeEnd", &ZK_MinMaxRange::rangeEnd);
  }
};

}  // namespace ZK
