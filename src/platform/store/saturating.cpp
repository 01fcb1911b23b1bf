/*
 * Works in 64 bits and narrows to the int32 bounds afterwards; overflow of the 64-bit step itself
 * is caught first and answered from the operands' signs.
 */
#include "platform/store/saturating.h"

#include <limits>

namespace vk {
namespace {
constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax = std::numeric_limits<int32_t>::max();

int32_t clamp(int64_t v) { return static_cast<int32_t>(v < kMin ? kMin : v > kMax ? kMax : v); }
}  // namespace

int32_t saturatingAdd(int32_t a, int64_t b) {
  int64_t sum = 0;
  // The 32-bit operand is too small to overflow alone, so b's sign tells which end was passed.
  if (__builtin_add_overflow(static_cast<int64_t>(a), b, &sum)) return b > 0 ? kMax : kMin;
  return clamp(sum);
}

int32_t saturatingMul(int32_t a, int64_t b) {
  int64_t product = 0;
  if (__builtin_mul_overflow(static_cast<int64_t>(a), b, &product)) return (a < 0) == (b < 0) ? kMax : kMin;
  return clamp(product);
}
}  // namespace vk
