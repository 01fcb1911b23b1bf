// Values that cross the Android bridge: what a Java method takes and returns, cut down to the
// kinds the game passes (null, boolean, int, string, object).
//
// Objects are reached only through ObjectRef handles. A handle carries the generation of its slot,
// so a handle kept after its object was released never resolves to a newer object in the same
// slot. Class handles (ClassRef) never go stale: a class, once found, lives as long as the bridge.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace vk::android {

struct ObjectRef {
  std::uint32_t slot = 0;        // index into the bridge's object table
  std::uint32_t generation = 0;  // 0 never names a live object, so a default handle is null
  bool operator==(const ObjectRef&) const = default;
};

struct ClassRef {
  std::uint32_t id = 0;  // index into the bridge's class table
  bool operator==(const ClassRef&) const = default;
};

using Null = std::monostate;
using Value = std::variant<Null, bool, std::int32_t, std::string, ObjectRef>;

// The Java-side name of a value's kind, for error messages ("null", "boolean", "int", ...).
const char* kindName(const Value& value);

}  // namespace vk::android
