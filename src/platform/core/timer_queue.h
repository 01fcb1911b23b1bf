// Stand-in min-queue of timed calls ordered by (due time, insertion order).
#pragma once

#include <cstdint>
#include <queue>
#include <vector>

namespace vk {

class TimerQueue {
 public:
  void push(double due, uint64_t payload) { q_.push({due, seq_++, payload}); }
  bool empty() const { return q_.empty(); }
  size_t size() const { return q_.size(); }
  double nextDue() const { return q_.top().due; }
  template <class F>
  void popDue(double now, F&& fn) {
    while (!q_.empty() && q_.top().due <= now) {
      uint64_t p = q_.top().payload;
      q_.pop();
      fn(p);
    }
  }
  void clear() { q_ = {}; }

 private:
  struct E {
    double due;
    uint64_t seq, payload;
    bool operator>(const E& o) const { return due != o.due ? due > o.due : seq > o.seq; }
  };
  std::priority_queue<E, std::vector<E>, std::greater<E>> q_;
  uint64_t seq_ = 0;
};

}  // namespace vk
