// Identities of scene objects and components.
//
// An id is a slot index plus the generation of that slot. Destroying an object or component bumps
// its slot's generation, so every id taken before stops resolving: a stale id reads as absent and
// never aliases whatever later reuses the slot.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace vk {

struct ObjectId {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0 is never a live generation: a default id is absent
  constexpr bool isNull() const { return generation == 0; }
  constexpr bool operator==(const ObjectId&) const = default;
};

struct ComponentId {
  uint32_t index = 0;
  uint16_t classIndex = 0;
  uint16_t generation = 0;  // 0 is never live; generations wrap past 0
  constexpr bool isNull() const { return generation == 0; }
  constexpr bool operator==(const ComponentId&) const = default;
  constexpr uint64_t packed() const { return (uint64_t(classIndex) << 48) | (uint64_t(generation) << 32) | index; }
};

// Raised when game code uses a reference whose target is absent (never set or destroyed), or
// otherwise asks the engine for something that is not there. Handlers' catch-alls catch it; when it
// escapes a handler the engine drops it and writes an `error` trace line.
class MissingReference : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vk
