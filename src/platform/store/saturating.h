// Coin arithmetic that stops at the int32 bounds instead of wrapping.
//
// Every coin writer (level pay, doubling, free cash, purchases) goes through these, so a balance
// that would leave the 32-bit range sticks at INT32_MAX or INT32_MIN: a wrapped balance would turn
// a rich player into a debtor. The second operand is 64-bit so that callers never overflow while
// forming it.
#pragma once

#include <cstdint>

namespace vk {
int32_t saturatingAdd(int32_t a, int64_t b);
int32_t saturatingMul(int32_t a, int64_t b);
}  // namespace vk
