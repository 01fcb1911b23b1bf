// Until the durable store lands: the table in memory.
#include "platform/engine/prefs_backend.h"

namespace vk {
// Ignores both arguments, so values last only as long as the returned in-memory table.
std::unique_ptr<PrefsBackend> openDurablePrefs(const std::string&, std::function<void(std::string_view)>) {
  return makeMemoryPrefs();
}
int32_t saturatingAdd(int32_t a, int64_t b) {
  int64_t r = int64_t(a) + b;
  return r > INT32_MAX ? INT32_MAX : (r < INT32_MIN ? INT32_MIN : int32_t(r));
}
int32_t saturatingMul(int32_t a, int64_t b) {
  int64_t r;
  // When even the 64-bit product overflows, the operands' signs pick the limit: unlike signs give
  // INT32_MIN, like signs INT32_MAX.
  if (__builtin_mul_overflow(int64_t(a), b, &r)) return (a < 0) != (b < 0) ? INT32_MIN : INT32_MAX;
  return r > INT32_MAX ? INT32_MAX : (r < INT32_MIN ? INT32_MIN : int32_t(r));
}
}  // namespace vk
