// Per-class component storage. Components of one class live in fixed-size chunks that never
// move, so a component's address is stable for its whole life, and the per-frame loops walk each
// class's components in memory order calling the class's own member function directly (no virtual
// call per component). A parallel byte array says which slots may run this frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "platform/engine/component.h"

namespace vk {

namespace detail {
void reportHandlerError(const char* className, const char* phase);  // called inside a catch
}

enum SlotState : uint8_t {
  kSlotFree = 0,
  kSlotAlive = 1,     // constructed
  kSlotRunnable = 3,  // alive, enabled, active in hierarchy and started
};

class PoolBase {
 public:
  virtual ~PoolBase() = default;
  virtual Component* create(uint32_t& index) = 0;  // default-constructed, slot marked alive
  virtual void release(uint32_t index) = 0;
  virtual void runUpdate() = 0;
  virtual void runLateUpdate() = 0;
  virtual void reset() = 0;  // frees the storage once every slot is free (an engine ended)

  Component* at(uint32_t index) const { return index < count_ ? items_[index >> kShift][index & kMask] : nullptr; }
  uint16_t generation(uint32_t index) const { return gens_[index]; }
  uint8_t& state(uint32_t index) { return states_[index]; }
  uint32_t count() const { return count_; }
  const char* className = "";

 protected:
  static constexpr uint32_t kShift = 8, kChunk = 1u << kShift, kMask = kChunk - 1;
  std::vector<Component**> items_;  // per chunk: pointers into the typed chunk (for at())
  std::vector<uint16_t> gens_;
  std::vector<uint8_t> states_;
  std::vector<uint32_t> free_;
  uint32_t count_ = 0;
};

template <class T>
class Pool final : public PoolBase {
 public:
  ~Pool() override {
    for (uint32_t i = 0; i < count_; ++i)
      if (states_[i] != kSlotFree) slot(i)->~T();
    for (size_t c = 0; c < chunks_.size(); ++c) delete[] items_[c];
  }

  Component* create(uint32_t& index) override {
    uint32_t i;
    if (!free_.empty()) {
      i = free_.back();
      free_.pop_back();
    } else {
      i = count_++;
      if ((i >> kShift) >= chunks_.size()) {
        chunks_.push_back(std::make_unique<Storage[]>(kChunk));
        items_.push_back(new Component*[kChunk]());
      }
      gens_.push_back(epoch_);
      states_.push_back(kSlotFree);
    }
    T* t = new (slot(i)) T();
    items_[i >> kShift][i & kMask] = t;
    uint16_t g = uint16_t(gens_[i] + 1);
    gens_[i] = g == 0 ? 1 : g;
    states_[i] = kSlotAlive;
    index = i;
    return t;
  }

  void release(uint32_t index) override {
    slot(index)->~T();
    items_[index >> kShift][index & kMask] = nullptr;
    states_[index] = kSlotFree;
    uint16_t g = uint16_t(gens_[index] + 1);  // stale ids stop resolving at once
    gens_[index] = g == 0 ? 1 : g;
    free_.push_back(index);
  }

  void reset() override {
    for (uint32_t i = 0; i < count_; ++i)
      if (states_[i] != kSlotFree) return;
    for (size_t c = 0; c < chunks_.size(); ++c) delete[] items_[c];
    chunks_.clear();
    items_.clear();
    // Ids from the ended engine may still sit in static instances: new slots start above every
    // generation handed out so far, so those ids never resolve to a new component.
    for (uint16_t g : gens_) epoch_ = g >= epoch_ ? uint16_t(g + 1) : epoch_;
    if (epoch_ == 0) epoch_ = 1;
    gens_.clear();
    states_.clear();
    free_.clear();
    count_ = 0;
  }

  void runUpdate() override {
    if constexpr (requires(T & t) { t.onUpdate(); }) run<&T::onUpdate>("update");
  }
  void runLateUpdate() override {
    if constexpr (requires(T & t) { t.onLateUpdate(); }) run<&T::onLateUpdate>("late update");
  }

 private:
  struct alignas(T) Storage {
    std::byte bytes[sizeof(T)];
  };
  T* slot(uint32_t i) { return std::launder(reinterpret_cast<T*>(chunks_[i >> kShift][i & kMask].bytes)); }

  // The hot loop: walks the state bytes in order and calls the member function directly. The try
  // block costs nothing until something throws; an error ends only that one call.
  template <auto Fn>
  void run(const char* phase) {
    const uint32_t n = count_;
    uint32_t i = 0;
    while (i < n) {
      try {
        for (; i < n; ++i)
          if (states_[i] == kSlotRunnable) (slot(i)->*Fn)();
      } catch (...) {
        detail::reportHandlerError(className, phase);
        ++i;
      }
    }
  }

  std::vector<std::unique_ptr<Storage[]>> chunks_;
  uint16_t epoch_ = 0;
};

}  // namespace vk
