#include "platform/core/timer_queue.h"

#include <algorithm>

namespace vk {

// Gives the pending entries the sequences 0..n-1 in their old order. Every comparison between two
// entries comes out as before, so the heap stays a heap and staged calls stay staged.
void TimerQueue::renumber() {
  std::vector<Entry*> all;
  all.reserve(size());
  for (Entry* e = heap_.begin(); e != heap_.end(); ++e) all.push_back(e);
  for (Entry& e : staged_) all.push_back(&e);
  std::sort(all.begin(), all.end(), [](const Entry* a, const Entry* b) { return a->seq < b->seq; });
  uint32_t s = 0;
  for (Entry* e : all) e->seq = s++;
  nextSeq_ = s;
  if (nextSeq_ >= seqLimit_) throw std::length_error("TimerQueue: too many pending entries");
}

}  // namespace vk
